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

        // --- Layout files, their folders and the script plug-ins that fetch, sign and encode them ---
        // Layout folders under the home folder, one per source (built-in, downloaded, the player's own).
        public const string LayoutFolder0 = "/Tables/Builtin";
        public const string LayoutFolder1 = "/Tables/Downloaded";
        public const string LayoutFolder2 = "/Tables/Mine";
        public const string LayoutPathSeparator = "/";
        // A foreign separator that a listing may report; it is read as the path separator.
        public const string LayoutAltSeparator = "\\";
        // Five characters: the online list strips exactly this many from each name.
        public const string LayoutExtension = ".layt";
        public const string LayoutSearchPattern = "*.layt";
        // A save goes to this hidden sibling first and is renamed over the layout when complete.
        public const string LayoutTempPrefix = ".";
        public const string LayoutTempSuffix = ".saving";
        // Stored file names never carry a space: a listing renames such files.
        public const string LayoutRenameChar = " ";
        public const string LayoutRenameReplacement = "_";
        // Objects the layout capture leaves out, and the copy marker stripped from stored part names.
        public const string CaptureExcludedText = "Placer";
        public const string CaptureExcludedName1 = "Guide";
        public const string CaptureExcludedName2 = "Table";
        public const string LayoutNameMarker = "(Clone)";
        public const string LayoutNameMarkerReplacement = "";
        public const string LayoutNameMismatch = "Layout file belongs to another layout name";
        public const string LayoutNotPlainName = "Not a plain layout name: ";
        // Built-in data installed at first start: the asset folder and extension of the two asset sets.
        public const string BuiltinAssetFolder = "/TableAssets";
        public const string BuiltinAssetExtension = ".bytes";
        // The digest's padding character (the conventional lower-case hex form).
        public const string DigestPadding = "0";
        // Content server requests (paths under GameSettings.serverAddress), its replies, and the image
        // cache. The server reads the same values.
        public const string ServerCountPath = "/content/count";
        public const string ServerListPath = "/content/list";
        public const string ServerLayoutPath = "/content/layouts/";
        public const string ServerLayoutSuffix = ".dat";
        public const string ServerImagePath = "/content/images/";
        public const string ServerErrorMarker = "<fail>";
        public const string ServerMissingMarker = "<none>";
        public const string ServerListLineSeparator = "\n";
        public const string ServerListFieldSeparator = "\t";
        // The game server: request paths under GameSettings.serverAddress, the separators the
        // requests are built with, and the texts the server answers with. The server reads this
        // block too (through the builder's constants reader), so both sides always agree.
        // A layout name's space travels as this escape in a download path.
        public const string ServerLayoutSpace = " ";
        public const string ServerLayoutSpaceEscape = "%20";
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
        // Playfield image file names: prefix, number padded to three digits, extension.
        public const string ServerImagePreviewPrefix = "pv";
        public const string ServerImageTexturePrefix = "tx";
        public const string ServerImagePadding = "0";
        public const string ServerImageExtension = ".jpg";
        public const string ImageCacheFolder = "/TextureCache";
        // One cached file per texture number: the full-size images.
        public const string ImageCachePattern = "tx*";
        public const string ImageCountFailed = "Could not fetch the texture count";
        public const string LayoutListFailed = "Could not fetch the layout list";
        public const string LayoutFetchFailed = "Could not fetch the layout";
        public const string PreviewFetchFailed = "Could not fetch the texture preview";
        public const string ImageCacheFailed = "Could not use the texture cache: ";
        public const string JpegNotDone = "JPEG encoding has not finished";
        public const string JpegFailed = "JPEG encoding failed: ";
        public const string RescaleFailed = "Texture rescale failed: ";
        // Meshes the sweep and the tube extruder build; the mirror's material properties and the
        // names of its render texture and hidden cameras.
        public const string SweptMeshName = "Swept Track";
        public const string TubeInnerMeshName = "Tube Inside";
        public const string MirrorTextureProperty = "_MirrorTex";
        public const string MirrorMatrixProperty = "_MirrorProjection";
        public const string MirrorTexturePrefix = "__MirrorTexture";
        public const string MirrorCameraPrefix = "Mirror Camera ";
        public const string MirrorCameraMiddle = " for ";
        public const string MirrorCameraExtraComponent = "FlareLayer";
        // The music list: entries, and fields inside an entry (name, title, length in seconds).
        public const string ServerMusicEntrySeparator = "\n";
        public const string ServerMusicFieldSeparator = ";";
        public const string ServerMusicTrackExtension = ".mod";

        // The separators of a placed part's name (kind, model and group; then the variant fields).
        public const string PartFieldSeparator = "~";
        public const string PartVariantSeparator = "|";
    }
}
