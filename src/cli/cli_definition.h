#pragma once
// The app definition the command line works on.

#include "model/definition.h"

namespace medora {

AppDefinition cliDefinition();

}  // namespace medora
