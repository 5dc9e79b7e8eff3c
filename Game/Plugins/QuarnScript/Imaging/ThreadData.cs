// One share of a rescale: the rows from `first` up to, not including, `end`. `error` holds what
// the share threw, if anything.
public class ThreadData
{
    public int first;
    public int end;
    public System.Exception error;

    public ThreadData(int first, int end)
    {
        this.first = first;
        this.end = end;
    }
}
