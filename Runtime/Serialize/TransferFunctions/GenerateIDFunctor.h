#pragma once
#include "Runtime/Serialize/SerializeUtility.h"

// Asked for every object reference a ReferenceRemapTransfer visits; may give a replacement.
class GenerateIDFunctor
{
public:
    virtual ~GenerateIDFunctor() {}
    // metaFlags are the visited field's flags together with those of every enclosing field.
    virtual InstanceID GenerateInstanceID(InstanceID oldInstanceID, TransferMetaFlags metaFlags) = 0;
};
