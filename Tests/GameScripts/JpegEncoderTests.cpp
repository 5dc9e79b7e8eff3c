// The thumbnail encoder and the texture rescaler that prepares its image.
#include "Tests/Support/GameScriptRuntime.h"

// The first nine entries run methods of JpegEncoderTable itself, with method names equal to the
// test names.
GAME_SCRIPT_TABLE(JpegEncoderTable, Markers, "JpegEncoderTable", "Markers");
GAME_SCRIPT_TABLE(JpegEncoderTable, Decodes, "JpegEncoderTable", "Decodes");
GAME_SCRIPT_TABLE(JpegEncoderTable, EdgeBlocks, "JpegEncoderTable", "EdgeBlocks");
GAME_SCRIPT_TABLE(JpegEncoderTable, Stuffing, "JpegEncoderTable", "Stuffing");
GAME_SCRIPT_TABLE(JpegEncoderTable, Quality, "JpegEncoderTable", "Quality");
GAME_SCRIPT_TABLE(JpegEncoderTable, Bitstream, "JpegEncoderTable", "Bitstream");
GAME_SCRIPT_TABLE(JpegEncoderTable, UniformGrey, "JpegEncoderTable", "UniformGrey");
GAME_SCRIPT_TABLE(JpegEncoderTable, DoneFlag, "JpegEncoderTable", "DoneFlag");
GAME_SCRIPT_TABLE(JpegEncoderTable, Concurrent, "JpegEncoderTable", "Concurrent");
// From here the suite name stays JpegEncoderTable, but the table class is TextureRescalerTable,
// and the method is named without the Rescale prefix.
GAME_SCRIPT_TABLE(JpegEncoderTable, RescaleSampling, "TextureRescalerTable", "Sampling");
GAME_SCRIPT_TABLE(JpegEncoderTable, RescaleWorkers, "TextureRescalerTable", "Workers");
// RescaleTexture maps to the method Resize, not to a method of its own name.
GAME_SCRIPT_TABLE(JpegEncoderTable, RescaleTexture, "TextureRescalerTable", "Resize");
// RescaleTextureInBands maps to the method Bands.
GAME_SCRIPT_TABLE(JpegEncoderTable, RescaleTextureInBands, "TextureRescalerTable", "Bands");
