using System.Diagnostics;
using QuarnEngine;

// Runs an external program without a shell and hands back what it wrote to its standard output.
// The argument text reaches the program as it stands: no shell ever expands it.
public class ProcessRunner : MonoBehaviour
{
    public static Process StartProcess(string program, string arguments)
    {
        Process process = new Process();
        process.StartInfo.FileName = program;
        process.StartInfo.Arguments = arguments;
        process.StartInfo.WindowStyle = ProcessWindowStyle.Hidden;
        process.StartInfo.UseShellExecute = false;
        process.StartInfo.RedirectStandardOutput = true;
        // A chatty child must not block on a pipe nobody reads: its errors go where ours go.
        process.StartInfo.RedirectStandardError = false;
        process.StartInfo.CreateNoWindow = true;
        process.Start();
        return process;
    }

    public static string RunAndRead(string program, string arguments)
    {
        using (Process process = StartProcess(program, arguments))
        {
            string output = process.StandardOutput.ReadToEnd();
            process.WaitForExit();
            return output;
        }
    }
}
