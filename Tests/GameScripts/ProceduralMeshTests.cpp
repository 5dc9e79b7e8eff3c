// The geometry plug-ins: noise, boundary edges and outline sweeps, tubes, the mirror's maths and
// the OBJ writer.
#include "Tests/Support/GameScriptRuntime.h"

// Every entry names ProceduralMeshTable as both suite and class, and each method name equals its
// test name.
GAME_SCRIPT_TABLE(ProceduralMeshTable, Noise, "ProceduralMeshTable", "Noise");
GAME_SCRIPT_TABLE(ProceduralMeshTable, BoundaryEdges, "ProceduralMeshTable", "BoundaryEdges");
GAME_SCRIPT_TABLE(ProceduralMeshTable, Sweep, "ProceduralMeshTable", "Sweep");
GAME_SCRIPT_TABLE(ProceduralMeshTable, Extruder, "ProceduralMeshTable", "Extruder");
GAME_SCRIPT_TABLE(ProceduralMeshTable, Rebuilds, "ProceduralMeshTable", "Rebuilds");
GAME_SCRIPT_TABLE(ProceduralMeshTable, Walker, "ProceduralMeshTable", "Walker");
// Mirror, MirrorTargets and MirrorRestores are three separate methods of the same table.
GAME_SCRIPT_TABLE(ProceduralMeshTable, Mirror, "ProceduralMeshTable", "Mirror");
GAME_SCRIPT_TABLE(ProceduralMeshTable, MirrorTargets, "ProceduralMeshTable", "MirrorTargets");
GAME_SCRIPT_TABLE(ProceduralMeshTable, MirrorRestores, "ProceduralMeshTable", "MirrorRestores");
// ObjText covers the OBJ writer named in the header line.
GAME_SCRIPT_TABLE(ProceduralMeshTable, ObjText, "ProceduralMeshTable", "ObjText");
