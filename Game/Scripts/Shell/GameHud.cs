using System;
using System.Collections;
using QuarnEngine;
using QuarnScript.Lang;
using QuarnGame;

// Everything drawn over play: score, lit-target progress, help picture, tilt message, the
// table-complete and game-over boxes with rating and score submission. Owns the running score.
public class GameHud : MonoBehaviour
{
    public static long score;
    public static ScriptArray litTargets;
    public static int targetCount;
    public static bool tilted;
    public static float litPercent;
    public static bool gameOver;

    public AudioClip[] milestoneClips = new AudioClip[5];
    public AudioClip gameOverClip;
    public AudioClip multiBallClip;
    public AudioClip tiltClip;
    public GUIStyle scoreStyle;
    public GUIStyle progressStyle;
    public GUIStyle boxTextStyle;
    public GUIStyle tiltStyle;
    public GUISkin mainSkin;
    public GUISkin starSkin;
    public Texture2D[] stars = new Texture2D[5];
    public Texture2D emptyStar;
    public Texture2D halfStar;
    public Texture2D fullStar;
    public Texture2D helpPicture;

    AudioSource audioSource;
    string replyText = "";
    float nextMilestone;
    int milestoneIndex;
    bool multiBallPlayed;
    bool completionClosed;
    long bestScore;
    int bestPosition;
    bool newBest;
    bool submitted;
    bool rated;
    float rating = -1;
    bool tiltShown;
    float tiltElapsed;
    float tiltStart;
    bool helpDismissed;
    bool submissionDone;
    // The table this HUD's game is played on: the next-table step selects another before the
    // score of this one is stored and sent.
    string playedTable;

    // The texts drawn every frame are rebuilt only when their value changes, so a steady HUD frame
    // allocates nothing.
    long shownScore = -1;
    string scoreText = "";
    float shownPercent = -1;
    long shownBest = -1;
    string progressText = "";
    string bestText = "";

    // What the game-over box shows of the server, and the table's rating (-1 unknown).
    public string ReplyText { get { return replyText; } }
    public float Rating { get { return rating; } }
    // The score submission has ended: answered, refused, failed or not sent at all.
    public bool SubmissionDone { get { return submissionDone; } }

    // Adds points to the score with overflow checking; an overflow leaves the score as it was and
    // answers false so the caller can skip its effects.
    public static bool AddScore(long points)
    {
        try
        {
            score = checked(score + points);
            return true;
        }
        catch (OverflowException)
        {
            Debug.Log("Score overflow: " + points + " not added");
            return false;
        }
    }

    // Percent of lit targets; a table without targets counts as 0 % (there is nothing to complete).
    public static float LitPercentOf(int lit, int count)
    {
        if (count <= 0)
            return 0;
        return (float)lit / count * 100.0f;
    }

    void Start()
    {
        Time.timeScale = 4.0f;
        tilted = false;
        gameOver = false;
        litPercent = 0;
        score = 0;
        audioSource = GetComponent<AudioSource>();
        nextMilestone = 20.0f;
        milestoneIndex = 0;
        playedTable = GameState.tableName;
        LoadBestScore();
        replyText = "";
        submitted = false;
        rated = false;
        if (GameState.tableSource == LayoutSerializer.Source1)
            StartCoroutine(FetchRatingCoroutine());
        rated = GameState.ratedTables != null && GameState.ratedTables.Contains(GameState.tableName);
        helpDismissed = !GameState.showHelp;
    }

    public void LoadBestScore()
    {
        bestScore = BestScoreOf(GameState.tableScores, GameState.tableName, out bestPosition);
    }

    // The best score stored for a table and the position of its entry (the list's length when it has
    // none). A damaged entry counts as no best score rather than stopping the HUD.
    public static long BestScoreOf(ScriptArray scores, string tableName, out int position)
    {
        position = scores == null ? 0 : scores.length;
        if (scores == null)
            return 0;
        for (int i = 0; i < scores.length; i++)
        {
            string entry = scores[i] as string;
            if (entry == null || GameState.EntryName(entry) != tableName)
                continue;
            position = i;
            long value;
            if (long.TryParse(GameState.EntryValue(entry), System.Globalization.NumberStyles.Integer,
                              System.Globalization.CultureInfo.InvariantCulture, out value))
                return value;
            return 0;
        }
        return 0;
    }

    void Play(AudioClip clip)
    {
        if (clip != null && audioSource != null)
            audioSource.PlayOneShot(clip, GameState.effectsVolume);
    }

    void Update()
    {
        if (!GameState.viewReady)
            return;
        int lit = litTargets == null ? 0 : litTargets.length;
        litPercent = LitPercentOf(lit, targetCount);
        // Five milestone clips: past the last one the milestones stop rather than run off the array.
        if (litPercent >= nextMilestone && milestoneIndex < 5)
        {
            nextMilestone += 20;
            if (milestoneIndex < milestoneClips.Length)
                Play(milestoneClips[milestoneIndex]);
            milestoneIndex++;
        }
        if (GameState.ballsLeft < 1 && !gameOver)
        {
            gameOver = true;
            Play(gameOverClip);
        }
        if (GameState.playPhase == 2 && !multiBallPlayed)
        {
            multiBallPlayed = true;
            Play(multiBallClip);
        }
        if (tilted && !tiltShown)
        {
            tiltShown = true;
            tiltStart = Time.time;
            Play(tiltClip);
        }
        if (Input.anyKeyDown || GameState.messageShown)
            helpDismissed = true;
        if (score > bestScore)
        {
            newBest = true;
            bestScore = score;
        }
        if (tiltShown)
        {
            tiltElapsed = Time.time - tiltStart;
            if (tiltElapsed > 10)
            {
                tiltShown = false;
                tilted = false;
            }
        }
    }

    void RefreshTexts()
    {
        if (score != shownScore)
        {
            shownScore = score;
            scoreText = ContentNames.Texts.ScoreCaption + score.ToString(System.Globalization.CultureInfo.InvariantCulture);
        }
        if (bestScore != shownBest)
        {
            shownBest = bestScore;
            bestText = ContentNames.Texts.BestCaption + bestScore.ToString(System.Globalization.CultureInfo.InvariantCulture);
            shownPercent = -1;
        }
        if (litPercent != shownPercent)
        {
            shownPercent = litPercent;
            progressText = litPercent < 100
                ? litPercent.ToString(System.Globalization.CultureInfo.InvariantCulture) + ContentNames.Texts.PercentSuffix
                : bestText;
        }
    }

    void OnGUI()
    {
        int W = Screen.width, H = Screen.height;
        // The table builder's message window names the table and leads back to the menu; a box of
        // the HUD's own beside it would be a second message with a second way out. The HUD steps
        // aside while it is up.
        if (GameState.messageShown)
            return;
        GUI.skin = mainSkin;
        if (!helpDismissed && !GameState.viewReady && helpPicture != null)
            GUI.Label(new Rect(W / 2 - 300, H / 2 - 200, 600, 600), helpPicture);
        if (tiltShown)
            GUI.Label(new Rect(W / 2 - 150, H / 2, 300, 100), ContentNames.Texts.TiltText, tiltStyle);

        RefreshTexts();
        GUI.Label(new Rect(20, H - 40, 300, 50), scoreText, scoreStyle);
        GUI.Label(new Rect(W - 320, H - 40, 300, 50), progressText, progressStyle);

        if (litPercent > 98 && !completionClosed)
        {
            GUI.skin = mainSkin;
            GUI.Box(new Rect(W / 2 - 200, H / 2 - 100, 400, 200), "");
            GUI.Label(new Rect(W / 2 - 150, H / 2 - 60, 300, 50), ContentNames.Texts.CompletionText);
            int a = 20;
            if (rating > -1 && GameState.tableSource == LayoutSerializer.Source1)
            {
                GUI.Label(new Rect(W / 2 - 150, H / 2 - 20, 300, 50), rated ? ContentNames.Texts.RatedText : ContentNames.Texts.RateText);
                GUI.skin = starSkin;
                for (int i = 0; i < 5; i++)
                {
                    Rect star = new Rect(W / 2 - 75 + 30 * i, H / 2 + 10, 30, 30);
                    GUI.Box(star, stars[i]);
                    if (!rated && GUI.Button(star, ""))
                        StartCoroutine(RateTableCoroutine(i + 1));
                }
                a = 50;
            }
            GUI.skin = mainSkin;
            if (GUI.Button(new Rect(W / 2 - 150, H / 2 + a, 140, 60), ContentNames.Texts.ContinueText))
            {
                Time.timeScale = 4.0f;
                completionClosed = true;
                return;
            }
            if (GUI.Button(new Rect(W / 2 + 10, H / 2 + a, 140, 60), ContentNames.Texts.NextTableText))
                NextTable();
            else
                Time.timeScale = 0;
        }

        if (gameOver)
        {
            StartCoroutine(SubmitScoreCoroutine());
            GUI.Box(new Rect(W / 2 - 200, H / 2 - 100, 400, 200), "");
            GUI.Label(new Rect(W / 2 - 150, H / 2 - 60, 300, 50), ContentNames.Texts.GameOverText);
            GUI.Label(new Rect(W / 2 - 150, H / 2 - 20, 300, 50), score != bestScore ? replyText : bestText);
            if (GUI.Button(new Rect(W / 2 - 150, H / 2 + 30, 140, 60), ContentNames.Texts.PlayAgainText))
            {
                Time.timeScale = 4.0f;
                completionClosed = true;
                litPercent = 0;
                gameOver = false;
                Application.LoadLevel(ContentNames.Levels.LevelPlay);
            }
            else if (GUI.Button(new Rect(W / 2 + 10, H / 2 + 30, 140, 60), ContentNames.Texts.NextTableText))
            {
                NextTable();
            }
            else
            {
                Time.timeScale = 0;
            }
        }
    }

    void NextTable()
    {
        SelectNextTable();
        Application.LoadLevel(ContentNames.Levels.LevelPlay);
    }

    // The next entry of the current source's list, wrapping to the first, and the finished game's
    // score submission.
    public void SelectNextTable()
    {
        completionClosed = true;
        litPercent = 0;
        Time.timeScale = 4.0f;
        GameState.selectedIndex = checked(GameState.selectedIndex + 1);
        string[] list = GameState.ListOfSource(GameState.tableSource);
        if (list == null || GameState.selectedIndex >= list.Length)
            GameState.selectedIndex = 0;
        if (list != null && list.Length > 0)
            GameState.tableName = list[GameState.selectedIndex];
        StartCoroutine(SubmitScoreCoroutine());
    }

    public static string ScoreUrl(string fileName, long best)
    {
        string text = best.ToString(System.Globalization.CultureInfo.InvariantCulture);
        return GameSettings.RequestUrl(ContentNames.Server.ServerScorePath, fileName, ContentNames.Server.ServerScoreSeparator, text,
                                       ContentNames.Server.ServerHashSeparator, HashUtility.Md5Hex(text + GameSettings.requestKey));
    }

    public static string RateUrl(string fileName, int stars)
    {
        return GameSettings.RequestUrl(ContentNames.Server.ServerRatePath, fileName, ContentNames.Server.ServerStarsSeparator,
                                       stars.ToString(System.Globalization.CultureInfo.InvariantCulture),
                                       ContentNames.Server.ServerHashSeparator, HashUtility.Md5Hex(fileName + GameSettings.requestKey));
    }

    public IEnumerator SubmitScoreCoroutine()
    {
        if (submitted)
            yield break;
        submitted = true;
        if (newBest)
        {
            if (GameState.tableScores == null)
                GameState.tableScores = new ScriptArray();
            GameState.tableScores[bestPosition] = GameState.StorableName(playedTable) +
                ContentNames.Server.ServerListFieldSeparator + bestScore.ToString(System.Globalization.CultureInfo.InvariantCulture);
        }
        if (GameState.tableSource == LayoutSerializer.Source2 || !GameSettings.online)
        {
            submissionDone = true;
            yield break;
        }
        WWW request = new WWW(ServerRequests.WithRequestId(ScoreUrl(GameState.FileNameOf(playedTable), bestScore),
                                                          ServerRequests.NewRequestId()));
        yield return request;
        replyText = string.IsNullOrEmpty(request.error) ? ContentNames.Texts.ReplyCaption + request.text : "";
        submissionDone = true;
    }

    public IEnumerator FetchRatingCoroutine()
    {
        if (!GameSettings.online)
        {
            rating = -1;
            UpdateStars();
            yield break;
        }
        WWW request = new WWW(GameState.RatingUrl(GameState.FileNameOf(GameState.tableName)));
        yield return request;
        rating = string.IsNullOrEmpty(request.error) ? GameState.ParseRating(request.text) : -1;
        UpdateStars();
    }

    public IEnumerator RateTableCoroutine(int stars)
    {
        if (!GameSettings.online)
            yield break;
        WWW request = new WWW(RateUrl(GameState.FileNameOf(GameState.tableName), stars));
        yield return request;
        rating = string.IsNullOrEmpty(request.error) ? GameState.ParseRating(request.text) : -1;
        if (rating > -1)
        {
            rated = true;
            if (GameState.ratedTables == null)
                GameState.ratedTables = new ScriptArray();
            GameState.ratedTables.Add(GameState.StorableName(GameState.tableName));
        }
        UpdateStars();
    }

    public void UpdateStars()
    {
        GameState.FillStars(stars, rating, emptyStar, halfStar, fullStar);
    }
}
