using QuarnEngine;
using QuarnGame;

// The layout editor's help text.
public class HelpTextHolder : MonoBehaviour
{
    public static string helpText = ContentNames.EditorTexts.EditorHelpText;
}
