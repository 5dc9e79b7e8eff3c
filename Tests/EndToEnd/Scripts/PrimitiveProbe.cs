using QuarnEngine;

// Makes primitives from script and reports what each came with.
public class PrimitiveProbe : MonoBehaviour
{
    void Start()
    {
        GameObject cylinder = GameObject.CreatePrimitive(PrimitiveType.Cylinder);
        MeshFilter filter = (MeshFilter)cylinder.GetComponent(typeof(MeshFilter));
        Renderer renderer = (Renderer)cylinder.GetComponent(typeof(Renderer));
        Debug.Log("PrimitiveProbe " + cylinder.name + " capsule " + (cylinder.GetComponent(typeof(CapsuleCollider)) != null) +
                  " mesh " + filter.sharedMesh.name + " vertices " + filter.sharedMesh.vertexCount + " material " +
                  renderer.sharedMaterial.name);
        GameObject cube = GameObject.CreatePrimitive(PrimitiveType.Cube);
        BoxCollider box = (BoxCollider)cube.GetComponent(typeof(BoxCollider));
        Debug.Log("PrimitiveProbe " + cube.name + " box size " + box.size.x.ToString("F2") + " " + box.size.y.ToString("F2") +
                  " " + box.size.z.ToString("F2"));
        Debug.Log("PrimitiveProbe out of range " + (GameObject.CreatePrimitive((PrimitiveType)5) == null) + " " +
                  (GameObject.CreatePrimitive((PrimitiveType)(-1)) == null));
    }
}
