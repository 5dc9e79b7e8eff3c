#pragma once
// A transfer option beside TransferOptions, for streams that are read back into another object of
// this process while the written one still lives (cloning): typeless data travels as its address
// instead of its bytes, so copying a picture does not hold it a third time in the stream. Streams
// that reach a file or come from one never carry it.
#include "Runtime/Serialize/SerializeUtility.h"

constexpr UInt32 kStreamStaysInProcess = 0x2000000;
