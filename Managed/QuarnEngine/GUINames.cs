namespace QuarnEngine
{
    // The texts of the immediate-mode GUI that content shares with code: the skin's style slot
    // names (a skin built by the content tools names its styles with exactly these), the suffixes
    // that name the parts of toolbars and scrollbars, the texts whose hashes tell control families
    // apart, and the editor's key bindings. The content builder reads this file too.
    internal static class GUINames
    {
        // Style slots of a skin, looked up case-sensitively.
        public const string SkinBox = "box";
        public const string SkinButton = "button";
        public const string SkinToggle = "toggle";
        public const string SkinLabel = "label";
        public const string SkinWindow = "window";
        public const string SkinTextField = "textfield";
        public const string SkinTextArea = "textarea";
        public const string SkinHorizontalSlider = "horizontalslider";
        public const string SkinHorizontalSliderThumb = "horizontalsliderthumb";
        public const string SkinVerticalSlider = "verticalslider";
        public const string SkinVerticalSliderThumb = "verticalsliderthumb";
        public const string SkinHorizontalScrollbar = "horizontalscrollbar";
        public const string SkinHorizontalScrollbarThumb = "horizontalscrollbarthumb";
        public const string SkinHorizontalScrollbarLeftButton = "horizontalscrollbarleftbutton";
        public const string SkinHorizontalScrollbarRightButton = "horizontalscrollbarrightbutton";
        public const string SkinVerticalScrollbar = "verticalscrollbar";
        public const string SkinVerticalScrollbarThumb = "verticalscrollbarthumb";
        public const string SkinVerticalScrollbarUpButton = "verticalscrollbarupbutton";
        public const string SkinVerticalScrollbarDownButton = "verticalscrollbardownbutton";
        public const string SkinScrollView = "scrollview";

        // A toolbar style named N has optional variants N + suffix for its first, middle and last cells.
        public const string ToolbarFirstSuffix = "left";
        public const string ToolbarMiddleSuffix = "mid";
        public const string ToolbarLastSuffix = "right";

        // A scrollbar style named N finds its parts as N + suffix.
        public const string ScrollbarThumbSuffix = "thumb";
        public const string ScrollbarLeftSuffix = "leftbutton";
        public const string ScrollbarRightSuffix = "rightbutton";
        public const string ScrollbarUpSuffix = "upbutton";
        public const string ScrollbarDownSuffix = "downbutton";

        // Hashed into the control-ID hints of the control families; only their difference matters.
        public const string HintBox = "Box";
        public const string HintButton = "Button";
        public const string HintRepeatButton = "RepeatButton";
        public const string HintToggle = "Toggle";
        public const string HintButtonGrid = "ButtonGrid";
        public const string HintSlider = "Slider";
        public const string HintGroup = "BeginGroup";
        public const string HintScrollView = "BeginScrollView";
        // Formatted with the window ID.
        public const string HintWindowFormat = "Window{0}";

        // Key bindings of the text editor: # Shift, ^ Control, & Alt, % Command.
        public const string KeyLeft = "left";
        public const string KeyRight = "right";
        public const string KeyUp = "up";
        public const string KeyDown = "down";
        public const string KeySelectLeft = "#left";
        public const string KeySelectRight = "#right";
        public const string KeySelectUp = "#up";
        public const string KeySelectDown = "#down";
        public const string KeyDelete = "delete";
        public const string KeyBackspace = "backspace";
        public const string KeyShiftBackspace = "#backspace";

        public const string KeyWrappedLineStart = "home";
        public const string KeyWrappedLineEnd = "end";
        public const string KeyWordLeft = "^left";
        public const string KeyWordRight = "^right";
        public const string KeyParagraphBackward = "^up";
        public const string KeyParagraphForward = "^down";
        public const string KeyCommandLineStart = "%left";
        public const string KeyCommandLineEnd = "%right";
        public const string KeyTextStart = "%up";
        public const string KeyTextEnd = "%down";
        public const string KeySelectTextStart = "#home";
        public const string KeySelectTextEnd = "#end";
        public const string KeyExpandLineStart = "#%left";
        public const string KeyExpandLineEnd = "#%right";
        public const string KeySelectParagraphBackward = "#%up";
        public const string KeySelectParagraphForward = "#%down";
        public const string KeySelectWordLeft = "#^left";
        public const string KeySelectWordRight = "#^right";
        public const string KeySelectParagraphBackward2 = "#^up";
        public const string KeySelectParagraphForward2 = "#^down";
        public const string KeyExpandLineStart2 = "#&left";
        public const string KeyExpandLineEnd2 = "#&right";
        public const string KeySelectTextStart2 = "#&up";
        public const string KeySelectTextEnd2 = "#&down";
        public const string KeySelectAll = "^a";
        public const string KeyCut = "^x";
        public const string KeyCopy = "^c";
        public const string KeyPaste = "^v";
        public const string KeyDeleteForward = "^d";
        public const string KeyBackspace2 = "^h";
        public const string KeyLeft2 = "^b";
        public const string KeyRight2 = "^f";
        public const string KeyLineStart = "&home";
        public const string KeyLineEnd = "&end";
        public const string KeyDeleteWordForward = "^delete";
        public const string KeyDeleteWordBack = "^backspace";

        // The bindings of the other platform family, in its own order.
        public const string MacWordLeft = "&left";
        public const string MacWordRight = "&right";
        public const string MacToStartOfPreviousWord = "^&left";
        public const string MacToEndOfNextWord = "^&right";
        public const string MacParagraphBackward = "&up";
        public const string MacParagraphForward = "&down";
        public const string MacSelectToStartOfPreviousWord = "#&left";
        public const string MacSelectToEndOfNextWord = "#&right";
        public const string MacSelectLineStart = "#%left";
        public const string MacSelectLineEnd = "#%right";
        public const string MacDeleteWordForward = "&delete";
        public const string MacDeleteWordBack = "&backspace";
        public const string MacSelectAll = "%a";
        public const string MacCut = "%x";
        public const string MacCopy = "%c";
        public const string MacPaste = "%v";
    }
}
