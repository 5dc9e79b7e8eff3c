using System.Collections;
using QuarnEngine;
using QuarnGame;

// The information level: heading, version line, body text, two links and a three-page slide show.
public class InfoScreen : MonoBehaviour
{
    public GUIStyle bodyStyle;
    public GUIStyle headingStyle;
    public Texture2D firstPicture;
    public Texture2D secondPicture;
    public GUISkin skin;
    public int pageIndex;

    string infoText;

    void Start()
    {
        pageIndex = 0;
        infoText = ContentNames.Texts.InfoCaption + StartupScreen.infoLine;
        StartCoroutine(CyclePagesCoroutine());
    }

    void OnGUI()
    {
        int W = Screen.width;
        GUI.skin = skin;
        if (pageIndex == 0)
            GUI.Box(new Rect(W / 2 - 256, 60, 512, 512), firstPicture);
        else if (pageIndex == 1)
            GUI.Label(new Rect(W / 2 - 200, 300, 400, 80), ContentNames.Texts.InfoPageText, headingStyle);
        else
            GUI.Box(new Rect(W / 2 - 256, 60, 512, 512), secondPicture);
        GUI.Label(new Rect(W / 2 - 200, 80, 400, 80), ContentNames.Texts.InfoHeading, headingStyle);
        GUI.Label(new Rect(W / 2 - 60, 110, 400, 80), infoText, bodyStyle);
        GUI.Label(new Rect(200, 440, 440, 440), ContentNames.Texts.InfoBody, bodyStyle);
        if (GUI.Button(new Rect(680, 440, 140, 60), ContentNames.Texts.InfoLinkLabelA))
            Application.OpenURL(ContentNames.Texts.InfoLinkA);
        if (GUI.Button(new Rect(680, 520, 140, 60), ContentNames.Texts.InfoLinkLabelB))
            Application.OpenURL(ContentNames.Texts.InfoLinkB);
    }

    public IEnumerator CyclePagesCoroutine()
    {
        for (int i = 0; i < 99; i++)
        {
            yield return new WaitForSeconds(8);
            pageIndex = pageIndex == 2 ? 0 : pageIndex + 1;
        }
    }
}
