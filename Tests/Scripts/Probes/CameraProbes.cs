using QuarnEngine;

namespace ScriptProbes
{
    // What scripts read of the cameras; each returns text the native tests compare.
    public static class CameraProbe
    {
        public static string Main()
        {
            Camera main = Camera.main;
            return (object)main == null ? "null" : main.gameObject.name;
        }

        public static float MainPixelWidth() { return Camera.main.pixelWidth; }

        public static void SetMainViewport(float x, float y, float width, float height)
        {
            Camera.main.rect = new Rect(x, y, width, height);
        }

        // Gives the renderer of the named object the first material of another and a script queue.
        public static string MaterialRoundTrip(string rendererName, string sourceName)
        {
            Renderer target = GameObject.Find(rendererName).GetComponent<MeshRenderer>();
            Material material = GameObject.Find(sourceName).GetComponent<MeshRenderer>().sharedMaterial;
            string before = ((object)target.sharedMaterial == null ? "null" : "set") + "/" + target.sharedMaterials.Length;
            target.material = material;
            material.renderQueue = 3000;
            return before + "|" + target.sharedMaterials.Length + "|" + (target.sharedMaterial == material) + "|" + material.renderQueue;
        }

        public static string RayFromCentre()
        {
            Ray ray = Camera.main.ScreenPointToRay(new Vector3(160, 240, 0));
            return ray.direction.x.ToString("F3") + "," + ray.direction.y.ToString("F3") + "," + ray.direction.z.ToString("F3");
        }
    }
}
