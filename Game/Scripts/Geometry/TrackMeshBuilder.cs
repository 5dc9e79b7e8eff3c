using System;
using System.Collections;
using System.Collections.Generic;
using QuarnEngine;
using Object = QuarnEngine.Object;
using QuarnScript.Lang;
using QuarnGame;

// Builds a track part's ramp between its two ends while the table is edited: a tube or a swept
// cross-section along a straight, turn-back or orbit path, raised on risers to the track's level.
// The track's kind, variant and level travel in the part's name (fields 4, 5 and 6). When play
// starts the editing trigger becomes the track's solid collider.
public class TrackMeshBuilder : MonoBehaviour
{
    public const int LevelCount = 20;
    const float LevelHeight = 2.0f;
    const float TopArcZ = 12.0f;
    // A path inside the table never needs more frames than a walk once round the table's outline
    // (24 x 48 units) in 1-unit steps; a longer one comes from a partner moved off the table.
    public const int MaxPathFrames = 2 * (24 + 48);

    public Transform startGuide;
    public GameObject supportPrefab;
    public Mesh[] variantMeshesB;
    public Mesh[] variantMeshesA;
    public GameObject variantModelA;
    public GameObject variantModelB;
    public Mesh[] profileMeshes;
    public GameObject[] capPrefabs;
    public GameObject[] riserPrefabs;
    public Material[] materials;
    public GameObject trimModel;
    public bool invertProfileFaces;
    public float turnStepLength = 0.7673f;

    // Run-time state: set up by Start and the rebuilds, never stored with the part.
    [System.NonSerialized] public int kind;
    [System.NonSerialized] public int variant;
    [System.NonSerialized] public int level;
    [System.NonSerialized] public int appliedSkin;
    [System.NonSerialized] public GameObject nameCarrier;
    [System.NonSerialized] public bool partCarriesName;
    [System.NonSerialized] public Transform endAnchor;
    [System.NonSerialized] public Transform startAnchor;
    [System.NonSerialized] public Transform trackMesh;
    [System.NonSerialized] public MeshCollider trackCollider;
    [System.NonSerialized] public GameObject cap;
    [System.NonSerialized] public GameObject[] risers;
    [System.NonSerialized] public ProfileExtruder extruder;
    // The swept path's matrices: the forward run in order, the backward run from the end (so
    // reversed), each filled up to its count.
    [System.NonSerialized] public Matrix4x4[] headMatrices;
    [System.NonSerialized] public int headCount;
    [System.NonSerialized] public Matrix4x4[] tailMatrices;
    [System.NonSerialized] public int tailCount;
    [System.NonSerialized] public Mesh profileMesh;
    [System.NonSerialized] public EdgeRecord[] profileEdges;
    [System.NonSerialized] public GameObject walker;
    [System.NonSerialized] public GameObject tailWalker;
    // The supports of the last rebuild: the next one moves them to its own steps and makes or
    // removes only the difference.
    [System.NonSerialized] public List<GameObject> supports;
    [System.NonSerialized] public Matrix4x4 trackFromWorld;
    [System.NonSerialized] public float sideSign;
    [System.NonSerialized] public bool forceRebuild;
    [System.NonSerialized] public bool rebuiltSinceRename;
    [System.NonSerialized] public bool colliderEditMode;
    [System.NonSerialized] public int forcedFrames;

    TablePart part;
    Transform own;
    readonly PathWalker w = new PathWalker();
    readonly PathWalker tw = new PathWalker();
    Matrix4x4 tubeFromWorld;
    Quaternion tubeRotation;
    Mesh builtMesh;
    OutlineSweep sweep;
    int supportsPlaced;
    MeshFilter modelFilterA;
    MeshFilter modelFilterB;
    MeshFilter trackFilter;
    int framesLeft;
    bool levelLogged;
    bool materialLogged;
    bool lengthLogged;

    void Start()
    {
        own = transform;
        extruder = new ProfileExtruder();
        headMatrices = new Matrix4x4[MaxPathFrames];
        tailMatrices = new Matrix4x4[MaxPathFrames];
        supports = new List<GameObject>();
        modelFilterA = variantModelA.GetComponent<MeshFilter>();
        modelFilterB = variantModelB.GetComponent<MeshFilter>();
        trackMesh = transform.Find(ContentNames.Meshes.TrackMeshName);
        trackFilter = trackMesh.GetComponent<MeshFilter>();
        trackCollider = trackMesh.GetComponent<MeshCollider>();
        endAnchor = transform.parent;
        cap = endAnchor.Find(ContentNames.Meshes.TrackCapName).gameObject;
        part = endAnchor.parent.GetComponent<TablePart>();
        startAnchor = startGuide.parent;

        partCarriesName = !endAnchor.parent.name.Contains(ContentNames.Meshes.TrackNameMarker);
        nameCarrier = partCarriesName ? endAnchor.parent.gameObject : startAnchor.parent.gameObject;

        string[] fields = NameFields();
        if (fields.Length < 5)
        {
            level = ValidLevel(GameState.trackCounter);
        }
        else
        {
            kind = Int32.Parse(fields[4]);
            variant = Int32.Parse(fields[5]);
            level = ValidLevel(Int32.Parse(fields[6]));
            if (level > 0 && GameState.trackCounter < level)
            {
                GameState.trackCounter = level;
                GameState.trackSlots[level - 1] = true;
            }
            if (partCarriesName)
                StartCoroutine_Auto(RebuildCoroutine());
        }

        appliedSkin = GameState.skinIndex;
        ReplaceCap();
        if (level > 0)
        {
            risers = new GameObject[level];
            for (int i = 0; i < level; i++)
                risers[i] = NewRiser(checked(LevelHeight * i));
        }
        Vector3 raise = new Vector3(0, checked(LevelHeight * level), 0);
        cap.transform.position += raise;
        transform.position += raise;
        ApplyVariantMeshes();

        walker = new GameObject(ContentNames.Meshes.TrackWalkerName);
        tailWalker = new GameObject(ContentNames.Meshes.TrackTailWalkerName);
    }

    // Levels above the flags' range would index past them and stack that many risers: such a
    // level (from a name edited elsewhere) is built flat instead.
    int ValidLevel(int read)
    {
        if (read >= 0 && read <= LevelCount)
            return read;
        if (!levelLogged)
        {
            Debug.LogWarning("Track level " + read + " is outside 0.." + LevelCount + ": built as level 0");
            levelLogged = true;
        }
        return 0;
    }

    string[] NameFields()
    {
        return nameCarrier.name.Split(ContentNames.Files.PartVariantSeparator[0]);
    }

    // The track material, or null (after one log line) when the index lies beyond `materials`, so
    // that callers keep the material a renderer already has.
    Material TrackMaterial()
    {
        int index = variant == 1 ? 5 : appliedSkin;
        if (materials != null && index >= 0 && index < materials.Length)
            return materials[index];
        if (!materialLogged)
        {
            Debug.LogWarning("Track material " + index + " does not exist: the current material stays");
            materialLogged = true;
        }
        return null;
    }

    static void SetMaterial(Renderer renderer, Material material)
    {
        if (material != null)
            renderer.material = material;
    }

    void ReplaceCap()
    {
        Transform old = cap.transform;
        GameObject fresh = (GameObject)Object.Instantiate(capPrefabs[variant], old.position, old.rotation);
        fresh.transform.parent = endAnchor;
        Material material = TrackMaterial();
        SetMaterial(fresh.GetComponent<Renderer>(), material);
        SetMaterial(trimModel.GetComponent<Renderer>(), material);
        SetMaterial(trackMesh.GetComponent<Renderer>(), material);
        Object.Destroy(cap);
        cap = fresh;
    }

    // A riser at the cap's pose, moved by `rise` units in world y.
    GameObject NewRiser(float rise)
    {
        Transform at = cap.transform;
        GameObject riser = (GameObject)Object.Instantiate(riserPrefabs[variant], at.position, at.rotation);
        riser.transform.parent = endAnchor;
        SetMaterial(riser.GetComponent<Renderer>(), TrackMaterial());
        riser.transform.position += new Vector3(0, rise, 0);
        return riser;
    }

    void ApplyVariantMeshes()
    {
        modelFilterA.sharedMesh = variantMeshesA[variant];
        modelFilterB.sharedMesh = variantMeshesB[variant];
        profileMesh = profileMeshes[variant];
        profileEdges = MeshUtility.FindBoundaryEdges(profileMesh);
        sweep = null;
    }

    void Update()
    {
        if (GameState.isRunning)
        {
            if (colliderEditMode)
                MakeColliderSolid();
            return;
        }
        if (!colliderEditMode)
        {
            trackCollider.isTrigger = true;
            colliderEditMode = true;
        }
        if (kind == 0)
            BuildStraight();
        else if (kind == 1)
            BuildTurnBack();
        else
            BuildOrbit();

        string[] fields = NameFields();
        if (fields.Length <= 4)
            return;
        int namedKind = Int32.Parse(fields[4]);
        if (namedKind != kind)
        {
            kind = namedKind;
            if (partCarriesName)
                StartCoroutine_Auto(RebuildCoroutine());
            return;
        }
        int namedVariant = Int32.Parse(fields[5]);
        if (namedVariant == variant && appliedSkin == GameState.skinIndex)
            return;
        appliedSkin = GameState.skinIndex;
        variant = namedVariant;
        ReplaceCap();
        for (int i = 0; i < level; i++)
        {
            GameObject riser = NewRiser(checked(-LevelHeight * (i + 1)));
            Object.Destroy(risers[i]);
            risers[i] = riser;
        }
        ApplyVariantMeshes();
        if (partCarriesName)
            StartCoroutine_Auto(RebuildCoroutine());
    }

    void MakeColliderSolid()
    {
        if (variant == 0)
        {
            Mesh built = BuiltMesh();
            trackCollider.sharedMesh = built.name == ContentNames.Meshes.UnbuiltMeshName ? built : extruder.BuildInnerMesh();
        }
        else
        {
            trackCollider.sharedMesh = BuiltMesh();
        }
        trackCollider.isTrigger = false;
        colliderEditMode = false;
    }

    void OnDestroy()
    {
        ReleaseLevel();
    }

    public void ReleaseLevel()
    {
        if (level >= 1 && level <= LevelCount && GameState.trackSlots != null)
            GameState.trackSlots[level - 1] = false;
    }

    public IEnumerator RebuildCoroutine()
    {
        forcedFrames = 0;
        while (forcedFrames < 5)
        {
            forceRebuild = true;
            yield return null;
            forcedFrames = checked(forcedFrames + 1);
        }
    }

    // False when this frame builds nothing. After a run of rebuilds the first frame without one
    // writes the track's fields back into the name.
    bool PassGate()
    {
        if (part.dragging || forceRebuild)
            return true;
        if (rebuiltSinceRename)
        {
            rebuiltSinceRename = false;
            string[] fields = NameFields();
            if (fields.Length > 3)
            {
                string separator = ContentNames.Files.PartVariantSeparator;
                nameCarrier.name = fields[0] + separator + fields[1] + separator + fields[2] + separator + fields[3] +
                                   separator + kind + separator + variant + separator + level;
            }
        }
        return false;
    }

    // Everything a rebuild starts from: empty frame lists, no supports, the variant's profile.
    void BeginRebuild()
    {
        extruder.Clear();
        if (!rebuiltSinceRename)
            PrepareVariant();
        supportsPlaced = 0;
        headCount = 0;
        tailCount = 0;
        framesLeft = MaxPathFrames;
    }

    void PrepareVariant()
    {
        rebuiltSinceRename = true;
        profileMesh = profileMeshes[variant];
        trackMesh.GetComponent<Renderer>().enabled = true;
        profileEdges = MeshUtility.FindBoundaryEdges(profileMesh);
        sweep = null;
        RemoveSupports(0);
        foreach (GameObject support in GameObject.FindGameObjectsWithTag(ContentNames.Meshes.TagSupport))
        {
            string[] fields = support.name.Split(ContentNames.Files.PartVariantSeparator[0]);
            int supportLevel;
            if (fields.Length > 1 && Int32.TryParse(fields[1], out supportLevel) && supportLevel == level)
                Object.Destroy(support);
        }
        Transform startMesh = startGuide.Find(ContentNames.Meshes.TrackMeshName);
        startMesh.GetComponent<MeshFilter>().sharedMesh = profileMeshes[variant];
        MeshCollider startCollider = startMesh.GetComponent<MeshCollider>();
        startCollider.sharedMesh = profileMeshes[variant];
        startCollider.isTrigger = true;
        startMesh.GetComponent<Renderer>().enabled = false;
        startGuide.localRotation = Quaternion.identity;
    }

    // Takes `count` frames from the path's allowance; a path that would exceed it is dropped
    // whole (NaN counts too), so a far partner cannot stall the editor.
    bool Reserve(float count)
    {
        if (count <= 0)
            return true;
        if (count <= framesLeft)
        {
            framesLeft -= (int)count;
            return true;
        }
        if (!lengthLogged)
        {
            Debug.LogWarning("Track path of " + nameCarrier.name + " is longer than the table: not built");
            lengthLogged = true;
        }
        extruder.Clear();
        headCount = 0;
        tailCount = 0;
        RemoveSupports(0);
        forceRebuild = false;
        return false;
    }

    // The end guide's pose as the tube's frames take it: the guide turns with its anchor during
    // an orbit's rebuild, and the frames after the turn follow it.
    void TakeTubeFrame()
    {
        tubeFromWorld = own.worldToLocalMatrix;
        tubeRotation = Quaternion.Inverse(own.rotation);
    }

    void Emit(Vector3 point, Vector3 direction, bool tail)
    {
        if (variant == 0)
        {
            Vector3 position = tubeFromWorld.MultiplyPoint(point);
            Quaternion rotation = PathWalker.Facing(tubeRotation * direction);
            if (tail)
                extruder.AddTailFrame(position, rotation);
            else
                extruder.AddFrame(position, rotation);
            return;
        }
        Matrix4x4 frame = trackFromWorld * PathWalker.Pose(point, PathWalker.Facing(direction));
        if (tail)
            Append(ref tailMatrices, ref tailCount, frame);
        else
            Append(ref headMatrices, ref headCount, frame);
    }

    static void Append(ref Matrix4x4[] list, ref int count, Matrix4x4 frame)
    {
        if (count == list.Length)
            System.Array.Resize(ref list, 2 * count);
        list[count++] = frame;
    }

    void EmitAt(Transform at) { Emit(at.position, at.forward, false); }

    void EmitAt(PathWalker at) { Emit(at.position, at.forward, false); }

    void EmitTailAt(PathWalker at) { Emit(at.position, -at.forward, true); }

    void EmitEnd(bool tail) { Emit(own.position, -own.forward, tail); }

    void PlaceSupport(int step, PathWalker at)
    {
        if (variant != 1 || step % 3 != 1)
            return;
        // Another track's variant change removes every support of its level by name: one of ours
        // on level 0 may be gone, and is made again.
        if (supportsPlaced < supports.Count && supports[supportsPlaced] != null)
        {
            Transform moved = supports[supportsPlaced++].transform;
            moved.position = at.position;
            moved.rotation = at.rotation;
            return;
        }
        GameObject support = (GameObject)Object.Instantiate(supportPrefab, at.position, at.rotation);
        support.name = support.name + ContentNames.Files.PartVariantSeparator + level;
        support.transform.parent = endAnchor;
        if (supportsPlaced < supports.Count)
            supports[supportsPlaced] = support;
        else
            supports.Add(support);
        supportsPlaced++;
    }

    // Removes the supports from `first` on: those the last rebuild placed no more.
    void RemoveSupports(int first)
    {
        for (int i = first; i < supports.Count; i++)
            Object.Destroy(supports[i]);
        if (first < supports.Count)
            supports.RemoveRange(first, supports.Count - first);
        supportsPlaced = Mathf.Min(supportsPlaced, first);
    }

    // The mesh filter's own copy of the track mesh, fetched once.
    Mesh BuiltMesh()
    {
        if (builtMesh == null)
            builtMesh = trackFilter.mesh;
        return builtMesh;
    }

    static void Turn(Transform t, float degrees)
    {
        Vector3 angles = t.eulerAngles;
        angles.y += degrees;
        t.eulerAngles = angles;
    }

    void Build()
    {
        Mesh target = BuiltMesh();
        RemoveSupports(supportsPlaced);
        if (variant == 0)
        {
            extruder.Build(target);
        }
        else
        {
            // The backward run was walked from the end: it joins the forward run reversed.
            if (kind != 0 && kind != 1)
            {
                for (int i = tailCount - 1; i >= 0; i--)
                    Append(ref headMatrices, ref headCount, tailMatrices[i]);
            }
            if (sweep == null)
                sweep = new OutlineSweep(profileMesh, profileEdges);
            sweep.Sweep(target, headMatrices, headCount, invertProfileFaces);
        }
        // The walker objects show where the last walk ended.
        walker.transform.position = w.position;
        walker.transform.rotation = w.rotation;
        tailWalker.transform.position = tw.position;
        tailWalker.transform.rotation = tw.rotation;
        forceRebuild = false;
    }

    public void BuildStraight()
    {
        own.localRotation = Quaternion.identity;
        if (!PassGate())
            return;
        endAnchor.LookAt(startAnchor);
        startAnchor.LookAt(endAnchor);
        BeginRebuild();
        trackFromWorld = own.worldToLocalMatrix;
        TakeTubeFrame();
        float distance = Vector3.Distance(startGuide.position, own.position);
        if (!Reserve(2 + Mathf.Floor(distance)))
            return;
        EmitAt(startGuide);
        w.Place(startGuide);
        int n = Mathf.FloorToInt(distance);
        for (int i = 0; i < n; i++)
        {
            w.Move(1);
            PlaceSupport(i, w);
            EmitAt(w);
        }
        EmitEnd(false);
        Build();
    }

    public void BuildTurnBack()
    {
        float d = Vector3.Distance(endAnchor.position, startAnchor.position);
        if (d < 4)
        {
            BuildStraight();
            return;
        }
        if (!PassGate())
            return;
        BeginRebuild();
        bool wide = d >= 8;
        startAnchor.LookAt(endAnchor);
        Turn(startAnchor, 90);
        endAnchor.LookAt(startAnchor);
        Turn(endAnchor, wide ? 90 : -90);

        trackFromWorld = own.worldToLocalMatrix;
        TakeTubeFrame();
        EmitAt(startGuide);
        w.Place(startGuide);
        int steps = wide ? 17 : 7;
        float scale = d * (wide ? 0.125f : 0.25f);
        for (int i = 0; i < steps; i++)
        {
            if (i == 8 || i == 9)
            {
                w.Move(2);
            }
            else
            {
                int half = i < 8 ? i / 8 : (i - 2) / 8;
                float sign = half % 2 == 0 ? -1 : 1;
                PlaceSupport(i, w);
                w.Turn(11.25f * sign);
                w.Move(turnStepLength * scale);
                w.Turn(11.25f * sign);
            }
            EmitAt(w);
        }
        EmitEnd(false);
        Build();
    }

    // How far an anchor's run bends away before it turns: none when it starts 4 or more units from
    // its side line, up to a quarter turn when it starts on it.
    static float PreTurn(float offset)
    {
        if (offset >= 4)
            return 0;
        return Mathf.Min(90, 90 * (1 - Mathf.Exp(-0.6931f * (4 - offset))));
    }

    static int ArcSteps(Vector3 target, float side)
    {
        return Mathf.FloorToInt(((180 - Mathf.Atan2(target.z, target.x * side) * 57.29578f) / 180) * 24) - 1;
    }

    // An end on the top arc whose partner lies on the same side of the table needs no orbit.
    bool SameSide()
    {
        float a = startAnchor.position.x, b = endAnchor.position.x;
        return (a < 0 && b < 0) || (a > 0 && b > 0);
    }

    // Where an end's run aims (`target`) and how far its anchor lies from where the run turns
    // (`offset`), for a run toward the side `side`; `arcSteps` changes only for an end on the arc.
    static void RunSetUp(Vector3 anchor, float side, ref int arcSteps, out Vector3 target, out Vector3 offset)
    {
        if (anchor.z < TopArcZ)
        {
            target = anchor + new Vector3(9 * side, 0, 0);
            offset = new Vector3(11 * side - anchor.x, 0, 0);
            return;
        }
        Vector3 centre = new Vector3(0, anchor.y, TopArcZ);
        Vector3 radial = anchor - centre;
        offset = radial.normalized * 11 - radial;
        target = centre + radial.normalized * 20;
        arcSteps = ArcSteps(target, side);
    }

    public void BuildOrbit()
    {
        if (startAnchor.position.z >= TopArcZ && endAnchor.position.z >= TopArcZ)
        {
            BuildStraight();
            return;
        }
        own.localRotation = Quaternion.identity;
        if (!PassGate())
            return;
        BeginRebuild();
        w.Place(Vector3.zero);
        tw.Place(Vector3.zero);

        if (endAnchor.position.x < startAnchor.position.x)
            sideSign = 1;
        else if (endAnchor.position.x > startAnchor.position.x)
            sideSign = -1;
        float side = sideSign;

        // Start side.
        int arcSteps = 24;
        Vector3 target, offset;
        if (startAnchor.position.z >= TopArcZ && SameSide())
        {
            BuildStraight();
            return;
        }
        RunSetUp(startAnchor.position, side, ref arcSteps, out target, out offset);
        float length = offset.magnitude - 4;
        int n = Mathf.FloorToInt(length);
        w.Place(target);
        startAnchor.LookAt(w.position);
        float pre = offset.magnitude < 4 ? PreTurn(offset.magnitude) : 0;
        Turn(startAnchor, -pre * side);

        if (!Reserve(7 + Mathf.Max(Mathf.Floor(length), 0)))
            return;
        w.Place(startGuide);
        trackFromWorld = own.worldToLocalMatrix;
        TakeTubeFrame();
        EmitAt(startGuide);
        for (int i = 0; i < n; i++)
        {
            w.Move(1);
            PlaceSupport(i, w);
            EmitAt(w);
        }
        w.Move(length - n);
        EmitAt(w);
        float r = 90 - pre;
        for (int step = 0; r - 22.5f > 0; step++)
        {
            w.Turn(-11.25f * side);
            w.Move(turnStepLength);
            w.Turn(-11.25f * side);
            PlaceSupport(step, w);
            EmitAt(w);
            r -= 22.5f;
        }
        w.Turn(-0.5f * r * side);
        w.Move(turnStepLength);
        w.Turn(-0.5f * r * side);
        EmitAt(w);
        float e = TopArcZ - w.position.z;
        if (!Reserve((float)Math.Ceiling((e - 2) * 0.5f)))
            return;
        for (int i = 0; e - 2 > 0; i++)
        {
            w.Move(2);
            PlaceSupport(i, w);
            EmitAt(w);
            e -= 2;
        }

        // End side: the mirror of the start side, walked backwards from the end.
        Vector3 tailTarget, tailOffset;
        if (endAnchor.position.z >= TopArcZ && SameSide())
        {
            BuildStraight();
            return;
        }
        RunSetUp(endAnchor.position, -side, ref arcSteps, out tailTarget, out tailOffset);
        float tailLength = tailOffset.magnitude - 4;
        int tailN = Mathf.FloorToInt(tailLength);
        tw.Place(tailTarget);
        endAnchor.LookAt(tw.position);
        float tailPre = tailOffset.magnitude < 4 ? PreTurn(tailOffset.magnitude) : 0;
        Turn(endAnchor, tailPre * side);
        TakeTubeFrame();

        if (!Reserve(7 + Mathf.Max(Mathf.Floor(tailLength), 0)))
            return;
        tw.Place(own);
        EmitEnd(true);
        for (int i = 0; i < tailN; i++)
        {
            tw.Move(1);
            PlaceSupport(i, tw);
            EmitTailAt(tw);
        }
        tw.Move(tailLength - tailN);
        EmitTailAt(tw);
        r = 90 - tailPre;
        for (int step = 0; r - 22.5f > 0; step++)
        {
            tw.Turn(11.25f * side);
            tw.Move(turnStepLength);
            tw.Turn(11.25f * side);
            PlaceSupport(step, tw);
            EmitTailAt(tw);
            r -= 22.5f;
        }
        tw.Turn(0.5f * r * side);
        tw.Move(turnStepLength);
        tw.Turn(0.5f * r * side);
        EmitTailAt(tw);

        // The arc round the top, then straight on to the end side's run.
        if (!Reserve(arcSteps))
            return;
        Vector3 centre = new Vector3(0, startGuide.position.y, TopArcZ);
        for (int i = 0; i < arcSteps; i++)
        {
            w.RotateAround(centre, -7.5f * side);
            PlaceSupport(i, w);
            EmitAt(w);
        }
        w.LookAt(tw.position);
        float gap = Vector3.Distance(w.position, tw.position);
        if (!Reserve(Mathf.Floor(gap) - 1))
            return;
        int m = Mathf.FloorToInt(gap);
        for (int i = 0; i < m - 1; i++)
        {
            w.Move(1);
            PlaceSupport(i, w);
            EmitAt(w);
        }
        Build();
    }
}
