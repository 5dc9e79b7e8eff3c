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

        // Placeholders until the ball and ball-lock scripts settle them: the ball's object name, and the
        // text a ball lock puts between the names it joins. The content builder refuses a ball name that
        // holds the separator, since splitting the joined text would then cut a name in two.
        public const string BallName = "Ball";
        public const string BallLockSeparator = "|";
        // Layers the game adds to the built-in ones.
        public const string LayerBoard = "Board";

        // Preference keys.
        public const string PrefHighScore = "HighScore";

        // The information-properties key of the ad network's publisher identifier (the native ad
        // plug-in reads the same key), and the identifier itself: empty until the publisher has one.
        public const string InfoKeyAdNetworkPublisher = "AdNetworkPublisherID";
        public const string AdNetworkPublisherID = "";
    }
}
