#pragma once
// The network manager and the master-server interface sit in their manager-table slots and are
// polled through GameManager::NetworkUpdate (and reset through GameManager::ResetOnQuit). Without a
// networking module both slots are empty and nothing is polled.
#include "Runtime/BaseClasses/GameManager.h"

GameManager* GetNetworkManagerPtr();
GameManager* GetMasterServerInterfacePtr();
