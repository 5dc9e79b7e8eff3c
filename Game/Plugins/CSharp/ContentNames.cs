namespace QuarnGame
{
    // Texts that scripts and the game's content must spell the same way. The content builder reads
    // this file too: a content source writes "${Name}" for the constant Name, so a rename here changes
    // both sides at once. Keep each value a plain `public const string Name = "...";` line.
    public static class ContentNames
    {
        // Levels, in build order.
        public const string LevelMain = "Main";

        // Objects of the main scene.
        public const string MainCamera = "Main Camera";
        public const string GameRoot = "Game";

        // Tags: the built-in ones the game uses, then its own (stored in the tag manager, in this order).
        public const string TagPlayer = "Player";
        public const string TagMainCamera = "MainCamera";
        public const string TagBall = "Ball";
        // Layers the game adds to the built-in ones.
        public const string LayerBoard = "Board";

        // Preference keys.
        public const string PrefHighScore = "HighScore";

        // The information-properties key of the ad network's publisher identifier (the native ad
        // plug-in reads the same key), and the identifier itself: empty until the publisher has one.
        public const string InfoKeyAdNetworkPublisher = "AdNetworkPublisherID";
        public const string AdNetworkPublisherID = "";

        // The game server: request paths under GameSettings.serverAddress, the separators the
        // requests are built with, and the texts the server answers with. The server reads this
        // block too (through the builder's constants reader), so both sides always agree.
        public const string ServerCountPath = "/content/count";
        public const string ServerListPath = "/content/list";
        public const string ServerLayoutPath = "/content/layouts/";
        // Appended to a layout's name in its download path.
        public const string ServerLayoutSuffix = ".dat";
        // A layout name's space travels as this escape in a download path.
        public const string ServerLayoutSpace = " ";
        public const string ServerLayoutSpaceEscape = "%20";
        public const string ServerImagePath = "/content/images/";
        public const string ServerUploadPath = "/layouts";
        public const string ServerScorePath = "/score?table=";
        public const string ServerScoreSeparator = "&score=";
        public const string ServerRatingPath = "/rating?table=";
        public const string ServerRatePath = "/rate?table=";
        public const string ServerStarsSeparator = "&stars=";
        public const string ServerHashSeparator = "&sig=";
        public const string ServerMusicBasePath = "/music/base";
        public const string ServerMusicListPath = "/music/list";
        public const string ServerMusicTrackPath = "/music/tracks/";
        // Fields of the upload form, in the order the editor sends them.
        public const string ServerUploadSignatureField = "sig";
        public const string ServerUploadNameField = "name";
        public const string ServerUploadFileField = "file";
        // The three refusals of an upload; any other reply means the layout was stored.
        public const string ServerUploadBadSignature = "refused: bad signature";
        public const string ServerUploadBadLayout = "refused: not a valid layout";
        public const string ServerUploadNameTaken = "refused: name taken";
        // A content reply holding either marker is an error reply, never data.
        public const string ServerErrorMarker = "<fail>";
        public const string ServerMissingMarker = "<none>";
        // Lines of the shared-layout list, and the field separator inside a line (name, then info).
        public const string ServerListLineSeparator = "\n";
        public const string ServerListFieldSeparator = "\t";
        // Playfield image file names: prefix, number padded to three digits, extension.
        public const string ServerImagePreviewPrefix = "pv";
        public const string ServerImageTexturePrefix = "tx";
        public const string ServerImagePadding = "0";
        public const string ServerImageExtension = ".jpg";
        // The music list: entries, and fields inside an entry (name, title, length in seconds).
        public const string ServerMusicEntrySeparator = "\n";
        public const string ServerMusicFieldSeparator = ";";
        public const string ServerMusicTrackExtension = ".mod";

        // The layout file: its extension, the separators of a placed part's name (kind, model and
        // group; then the variant fields), and the text the reader drops from part names.
        public const string LayoutExtension = ".layt";
        public const string PartFieldSeparator = "~";
        public const string PartVariantSeparator = "|";
        public const string LayoutNameMarker = "(Clone)";
        public const string LayoutNameMarkerReplacement = "";
    }
}
