#pragma once
// The fields of a multipart/form-data body, the form the game's uploads arrive in.
#include <string>
#include <string_view>
#include <vector>

#include "Tools/GameServer/GameRequests.h"

namespace GameServer
{
// The boundary a Content-Type names ("multipart/form-data; boundary=..."), or empty when it names
// none or is no form.
std::string FormBoundary(std::string_view contentType);

// Splits `body` at the boundary into its fields; false (and no fields) when it is not a complete
// form, or has more than maxFields fields.
bool ParseMultipartForm(std::string_view body, std::string_view boundary, std::vector<FormField>& fields,
                        size_t maxFields = 32);
}
