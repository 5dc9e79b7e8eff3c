#pragma once
// Ordered multimaps are stored exactly like maps ("map" of "pair" elements). Reading inserts each
// element after the ones with an equal key, so duplicates keep their stream order. Include this before
// instantiating a transfer of a class that holds a std::multimap.
#include <map>

#include "Runtime/Serialize/TransferFunctions/TransferBase.h"

template<class K, class V, class C, class A>
struct IsSerializedMap<std::multimap<K, V, C, A>> : std::true_type
{
};
