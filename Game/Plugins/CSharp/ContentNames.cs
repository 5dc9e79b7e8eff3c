namespace QuarnGame
{
    // Texts that scripts and the game's content must spell the same way, grouped by what they name.
    // The content builder reads this file too: a content source writes "${Name}" for the constant Name
    // (whatever its group), so a rename here changes both sides at once. Names stay unique across the
    // groups, and each value stays a plain `public const string Name = "...";` line.
    public static class ContentNames
    {
        // Levels, the main camera, tags and layers: the names scenes and the tag manager are built with.
        public static class Levels
        {
            // Levels, in build order: start-up (the first scene), menu, play, editor, information.
            public const string LevelStartup = "Startup";
            public const string LevelMenu = "Menu";
            public const string LevelPlay = "Table";
            public const string LevelEditor = "Editor";
            public const string LevelInfo = "About";
            // The camera every level's views are found by.
            public const string MainCamera = "Main Camera";
            // Tags: the built-in ones the game uses, then its own (stored in the tag manager, in this order).
            public const string TagPlayer = "Player";
            public const string TagMainCamera = "MainCamera";
            public const string TagBall = "Ball";
            // Layers the game adds to the built-in ones.
            public const string LayerBoard = "Board";
        }

        // The ad network's keys.
        public static class Ads
        {
            // The information-properties key of the ad network's publisher identifier (the native ad
            // plug-in reads the same key), and the identifier itself: empty until the publisher has one.
            public const string InfoKeyAdNetworkPublisher = "AdNetworkPublisherID";
            public const string AdNetworkPublisherID = "";
        }

        // Stored preferences and the lists kept in them.
        public static class Prefs
        {
            public const string DefaultTableName = "Classic";
            // A file name shows its fillers as spaces.
            public const string FileFiller = "_";
            public const string DisplayFiller = " ";
            // Joins the stored score list; a score entry is a table name and its score joined by the server
            // list's field separator. The rated tables are joined by the list's line separator.
            public const string ScoreListSeparator = "\n";
            public const string PrefEffectsVolume = "EffectsVolume";
            public const string PrefMusicVolume = "MusicVolume";
            public const string PrefTableName = "TableName";
            public const string PrefTableSource = "TableSource";
            public const string PrefStoredOption = "StoredOption";
            public const string PrefTouchZones = "TouchZones";
            public const string PrefHelpPicture = "HelpPicture";
            public const string PrefTableScores = "TableScores";
            public const string PrefRatedTables = "RatedTables";
        }

        // Texts the shell shows: menu, HUD and information page.
        public static class Texts
        {
            public const string MenuTitle = "Tables";
            public const string TabBuiltin = "Built-in";
            public const string TabShared = "Shared";
            public const string TabOwn = "Mine";
            public const string InfoCaption = "Info: ";
            // Shown in the menu under its title while a layout folder cannot be listed.
            public const string ListFaultCaption = "Some tables cannot be listed: ";
            public const string EffectsCaption = "Effects";
            public const string MusicCaption = "Music";
            public const string HelpCaption = "Show help";
            public const string TouchZoneCaption = "Touch zones";
            public const string ScoreCaption = "Score: ";
            public const string BestCaption = "Best: ";
            public const string PercentSuffix = " %";
            public const string ReplyCaption = "Server: ";
            public const string TiltText = "TILT";
            public const string CompletionText = "Table complete!";
            public const string RateText = "Rate this table";
            public const string RatedText = "Thanks for rating";
            public const string ContinueText = "Continue";
            public const string NextTableText = "Next table";
            public const string GameOverText = "Game over";
            public const string PlayAgainText = "Play again";
            public const string RestartText = "Restart";
            public const string LoadingText = "Loading...";
            public const string StartupInfoLine = "Quarn Pinball 1.0";
            public const string InfoHeading = "Quarn Pinball";
            public const string InfoPageText = "Build and share tables.";
            public const string InfoBody = "Flip with the lower corners, pull the plunger in the lower middle, shake to nudge.";
            public const string InfoLinkLabelA = "Web site";
            public const string InfoLinkLabelB = "Help";
            public const string InfoLinkA = "https://localhost/";
            public const string InfoLinkB = "https://localhost/help/";
        }

        // The music cache: its folder and files.
        public static class Music
        {
            public const string MusicFolder = "Music";
            public const string MusicFolderSuffix = "/";
            public const string MusicListFile = "tracks.txt";
            public const string MusicTempFile = "playing.mod";
            public const string LocalFilePrefix = "file://";
            public const string MusicWaitLevel = "Startup";
            public const string MusicDownloadError = "Music download failed";
        }

        // Input axes and keys.
        public static class Input
        {
            public const string ReloadKey = "r";
            public const string LeftFlipperAxis = "Flipper Left";
            public const string RightFlipperAxis = "Flipper Right";
            public const string ZoomAxis = "Zoom";
            public const string PanForwardKey = "w";
            public const string PanBackKey = "s";
            public const string PanLeftKey = "a";
            public const string PanRightKey = "d";
            public const string ViewToggleKey = "t";
            public const string PlungerAxisName = "Plunger";
            public const string NudgeAxisName = "Nudge";
            // Keys that snap to the grid besides Ctrl.
            public const string GridKeyName1 = "left cmd";
            public const string GridKeyName2 = "right cmd";
        }

        // Names of objects and children the scripts find or test for.
        public static class Objects
        {
            // The ball's name is the text of its tag; part scripts look for it inside other names.
            public const string BallName = "Ball";
            public const string TableObjectName = "Table";
            public const string PlayHitSound = "PlayHitSound";
            public const string HoverExemptName = "NoHover";
            public const string GroupPartName = "PartGroup";
            public const string SoundingParentName = "Sounding";
            public const string FastAcceleratorName = "FastLane";
            // The grid's container object and the names of its 288 cells (prefix + index).
            public const string GridContainerName = "GridCells";
            public const string GridCellPrefix = "GridCell_";
            public const string BumperCapName = "Cap";
            public const string LiftSiblingName = "LiftGate";
            public const string AnchorName = "Anchor";
            // A held ball's marked name: phase, time and name before capture, joined by the separator.
            // The content builder refuses a ball name that holds it, since splitting the joined text
            // would then cut a name in two.
            public const string BallLockSeparator = "#";
            public const string LockHeldPrefix = "1#";
            public const string LockReleasedPrefix = "2#";
            // Objects of the editor level: the editor itself, the table root's child shown only during
            // test play, the group mover, and the path of a grid cell.
            public const string LayoutEditorName = "Editor";
            public const string PlayOnlyName = "PlayOnly";
            public const string PartPlacerName = "Placer";
            public const string GridCellPath = "GridCells/GridCell_";
            // Children and name markers the part scripts look for.
            public const string ElementChildName = "Element";
            public const string TrackPartMarker = "Track";
            // A placed part's name begins with its model's name in the catalog, so these markers are
            // texts of the moving bouncer's and the spinner's model names.
            public const string MovingBouncerMarker = "Bouncer";
            public const string SpinnerMarker = "Spinner";
            public const string SkinExemptMarker1 = "Glass";
            public const string SkinExemptMarker2 = "Lamp";
            public const string SkinExemptTag = "NoSkin";
        }

        // Layout files, their folders, the built-in assets and the texture cache.
        public static class Files
        {
            // Layout folders under the game's data folder, one per source (built-in, downloaded, the player's own).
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
            // Built-in data installed at first start: the asset folder and extension of the two asset sets.
            public const string BuiltinAssetFolder = "/TableAssets";
            public const string BuiltinAssetExtension = ".bytes";
            // The digest's padding character (the conventional lower-case hex form).
            public const string DigestPadding = "0";
            // The texture cache's folder.
            public const string ImageCacheFolder = "/TextureCache";
            // One cached file per texture number: the full-size images.
            public const string ImageCachePattern = "tx*";
            // The separators of a placed part's name (kind, model and group; then the variant fields).
            public const string PartFieldSeparator = "~";
            public const string PartVariantSeparator = "|";
        }

        // Content server requests, replies and the names of its files. The server reads the same values.
        public static class Server
        {
            // Request paths under GameSettings.serverAddress.
            public const string ServerCountPath = "/content/count";
            public const string ServerListPath = "/content/list";
            public const string ServerLayoutPath = "/content/layouts/";
            public const string ServerLayoutSuffix = ".dat";
            public const string ServerImagePath = "/content/images/";
            // A content reply holding either marker is an error reply, never data.
            public const string ServerErrorMarker = "<fail>";
            public const string ServerMissingMarker = "<none>";
            // Lines of the shared-layout list, and the field separator inside a line (name, then info).
            public const string ServerListLineSeparator = "\n";
            public const string ServerListFieldSeparator = "\t";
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
            // A random token the game makes once per upload or score and sends with every try of it, so
            // a retry after a lost reply is recognised; a game that sends none is served as before.
            public const string ServerRequestIdField = "rid";
            public const string ServerRequestIdSeparator = "&rid=";
            // The shared-layout list a page at a time: pages numbered from 0, each at most this many
            // lines; the list path without a page is the whole list.
            public const string ServerListPageSeparator = "?page=";
            public const string ServerListPageLines = "50";
            // The reply to an upload or a score the server cannot take now (its storage is failing or
            // busy, or the client sent too many): nothing was stored, and the game may try again.
            public const string ServerTryAgainLater = "try again later";
            // The music list: entries, and fields inside an entry (name, title, length in seconds).
            public const string ServerMusicEntrySeparator = "\n";
            public const string ServerMusicFieldSeparator = ";";
            public const string ServerMusicTrackExtension = ".mod";
        }

        // Error texts of the plug-ins that read, fetch and encode layouts and pictures.
        public static class Errors
        {
            public const string LayoutNameMismatch = "Layout file belongs to another layout name";
            public const string LayoutNotPlainName = "Not a plain layout name: ";
            public const string ImageCountFailed = "Could not fetch the texture count";
            public const string LayoutListFailed = "Could not fetch the layout list";
            public const string LayoutFetchFailed = "Could not fetch the layout";
            public const string PreviewFetchFailed = "Could not fetch the texture preview";
            public const string ImageCacheFailed = "Could not use the texture cache: ";
            public const string JpegNotDone = "JPEG encoding has not finished";
            public const string JpegFailed = "JPEG encoding failed: ";
            public const string RescaleFailed = "Texture rescale failed: ";
        }

        // Meshes and render objects built at run time.
        public static class Meshes
        {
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
            // Procedural tracks and fills: the children a track part's builder finds by name, its path
            // walkers, the marker of a track's second piece (whose name then lives on the first: the
            // track's end is its partner piece, so the marker is a text of PartPartnerName2), and the tag
            // of the supports under a swept track. The content's unbuilt track mesh is named
            // UnbuiltMeshAsset; the builder sees the mesh filter's own copy of it, named UnbuiltMeshName.
            // The track's solid collider: a ball riding a raised track is not hovering over the
            // playfield, so the name holds HoverExemptName.
            public const string TrackMeshName = "TrackMeshNoHover";
            public const string TrackCapName = "TrackCap";
            public const string TrackWalkerName = "TrackWalker";
            public const string TrackTailWalkerName = "TrackTailWalker";
            public const string UnbuiltMeshAsset = "Unbuilt Track";
            public const string UnbuiltMeshName = "Unbuilt Track Instance";
            public const string TrackNameMarker = "PartnerEnd";
            public const string TagSupport = "Support";
        }

        // Texts of the layout editor's windows.
        public static class EditorTexts
        {
            public const string EditorHelpText = "Hold a part's button in the palette and drag the new part onto the table. Touch a part to select it, drag it to move it, drop it on the toolbar to remove it.\n\nThe turn arrow turns the selected part by a sixteenth of a circle to the left. With Shift held the arrow points the other way and turns it to the right. A ramp or a ball lift, shaped by its two ends, does not turn.\n\nVariant switches the selected part to its other variant (a ramp's profile), Ramp kind changes a ramp's kind and Fill kind a curved wall's fill.\n\nShift with a touch adds a part to the selection, and two or more selected parts move together on the grid. Hold Ctrl while dragging to snap to the grid. Delete removes the selection, Escape lets it go.\n\nTest play ends with Escape or a shake of the device.";
            public const string DefaultLayoutName = "My Table";
            public const string DefaultInfoText = "";
            // Characters removed from the save window's texts: the name separators, list and path
            // separators, the file filler and whatever a file name or a list line cannot hold.
            public const string EditorForbiddenChars = "~|\t/_\\:*?\"<>.,;!@#$%^&=+[]{}`'\n~|/_\\:*?\"<>.";
            public const string SaveWindowTitle = "Save table";
            public const string LoadWindowTitle = "Load table";
            public const string HelpWindowTitle = "Help";
            public const string TextureWindowTitle = "Playfield picture";
            public const string UploadWindowTitle = "Share table";
            public const string MessageWindowTitle = "Table";
            public const string SaveNameCaption = "Name";
            public const string SaveInfoCaption = "Description";
            public const string SaveButtonLabel = "Save";
            public const string MessageBefore = "The table \"";
            public const string MessageAfter = "\" cannot be built.";
            public const string MessageButtonLabel = "OK";
            public const string UploadButtonLabel = "OK";
            public const string SaveFailedPrefix = "Could not save the table: ";
            public const string SaveInterrupted = "the save was interrupted";
            public const string LayoutListUnreadable = "Could not list the tables: ";
            public const string UploadingText = "Sharing...";
            public const string UploadFailedText = "Sharing failed.";
            public const string UploadRefusedBefore = "The server refused \"";
            public const string UploadRefusedAfter = "\": ";
            public const string UploadDoneText = "Table shared.";
            public const string UploadReadFailed = "Could not read the table to share: ";
        }

        // The part catalog and the objects the table builder makes of placed parts.
        public static class Catalog
        {
            // The part catalog: prefab object names in model-number order, one list for the play level's
            // builder, the editor's palette and the built-in layouts (the content builder checks all
            // three against it). Append new models at the end: a model's number is stored in layouts.
            public const string PartModelList = "Wall,WallLong,Bumper,Slingshot,ScoreLane,Rotor,LightTarget,BlinkTarget,Accelerator,FastLane,SwingGate,DropTarget,Kicker,Bouncer,Shuttle,Turntable,Sled,Pocket,PushPad,KickoutHole,MultiballHole,BallLock,Spinner,SoundPost,Track,CurveWallFill,ArcWallFill,Mirror,Lift";
            public const string PartModelListSeparator = ",";
            public static readonly string[] PartModelNames = PartModelList.Split(PartModelListSeparator[0]);
            // Placed parts and the ten fixed parts (guide objects whose positions a layout stores).
            public const string TagPart = "Part";
            public const string TagFixedPart = "FixedPart";
            // Parts whose kind holds the body marker have their body child merged into one table mesh;
            // those holding the fill marker, their fill child.
            public const string PartBodyMarker = "Wall";
            public const string PartBodyChild = "Body";
            public const string PartFillMarker = "Fill";
            public const string PartFillChild = "FillMesh";
            public const string CombinedSurfaceName = "Combined Surface";
            public const string CombinedBodiesName = "Combined Bodies";
            public const string CombinedFillsName = "Combined Fills";
            // Children of the table root and of a part.
            public const string PlayfieldBaseName = "Playfield";
            public const string PlayfieldTextureName = "PlayfieldSurface";
            public const string PartsContainerName = "Parts";
            public const string PartHighlightName = "Highlight";
            public const string PartMarkerName = "Marker";
            public const string PartGuidesName = "Guides";
            public const string PartGuidePrefix = "Guide";
            public const string PartGuideLineName = "GuideLine";
            public const string PartPartnerName1 = "Partner";
            public const string PartPartnerName2 = "PartnerEnd";
            // A restored partner piece whose name holds this leaves the grid cell below it shown.
            public const string PartNoCellMarker = "NoCell";
            public const string PartNamePrefix = "";
            // The builder's message window for a layout naming a part model this game does not have.
            public const string BuildMessageTitle = "Table";
            public const string BuildMessageStart = "The table \"";
            public const string BuildMessageEnd = "\" uses a part this version of the game does not have.";
            public const string BuildMessageButton = "Menu";
            // The same window when the layout's files cannot be listed, made or written; the
            // system's reason follows.
            public const string BuildFileMessageEnd = "\" cannot be loaded: ";
        }

        // Log lines of the table builder.
        public static class BuilderLog
        {
            public const string BuildLogStart = "Table builder: start";
            public const string BuildLogState = "Table builder: game state reset";
            public const string BuildLogPlatform = "Table builder: platform ";
            public const string BuildLogController = "Table builder: table controller found";
            public const string BuildLogLists = "Table builder: layout lists refreshed";
            public const string BuildLogGrid = "Table builder: grid of 288 cells";
            public const string BuildLogGoal = "Table builder: target goal set";
            public const string BuildLogRead = "Table builder: reading layout ";
            public const string BuildLogReadDone = "Table builder: layout read, entries ";
            public const string BuildLogPartsStart = "Table builder: placing parts";
            public const string BuildLogPartsDone = "Table builder: parts placed ";
            public const string BuildLogCombineStart = "Table builder: combining meshes";
            public const string BuildLogCombineDone = "Table builder: meshes combined";
            public const string BuildLogUnreadable = "Table builder: unreadable layout ";
            public const string BuildLogMissingModel = "Table builder: missing part model in ";
            public const string BuildLogBall = "Table builder: ball at ";
            public const string BuildLogReady = "Table builder: table ready";
            public const string BuildLogRunning = "Table builder: running";
            public const string BuildLogListRefresh = "Table builder: online list ";
            public const string BuildLogSelected = "Table builder: selected index ";
        }
    }
}
