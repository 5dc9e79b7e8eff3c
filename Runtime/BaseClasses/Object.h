#pragma once
#include "Runtime/BaseClasses/BaseObject.h"
