// One entropy code: its length in bits and its value (the low `length` bits).
public struct JpegBitCode
{
    public int length;
    public int value;

    public JpegBitCode(int length, int value)
    {
        this.length = length;
        this.value = value;
    }
}
