using QuarnEngine;
using QuarnGame;

// Keeps one object's two materials in step with the selected skin.
public class SkinMaterialSwitcher : MonoBehaviour
{
    public Material[] primaryMaterials;
    public Material[] secondaryMaterials;
    Material[] appliedMaterials = new Material[2];
    Renderer cachedRenderer;
    int appliedSkin;
    bool skinReady = true;

    void Start()
    {
        cachedRenderer = GetComponent<Renderer>();
        appliedSkin = GameState.skinIndex;
        ApplySkin();
    }

    void Update()
    {
        if (appliedSkin != GameState.skinIndex && skinReady)
        {
            skinReady = false;
            ApplySkin();
        }
    }

    // A skin the arrays do not cover leaves the materials as they are and stops following changes.
    public void ApplySkin()
    {
        try
        {
            appliedSkin = GameState.skinIndex;
            appliedMaterials[0] = primaryMaterials[appliedSkin];
            appliedMaterials[1] = secondaryMaterials[appliedSkin];
            cachedRenderer.materials = appliedMaterials;
            skinReady = true;
        }
        catch (System.Exception)
        {
        }
    }
}
