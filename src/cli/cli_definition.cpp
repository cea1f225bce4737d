/*
 * Gives main.cpp the laboratory's definition as the one to load.
 */
#include "cli/cli_definition.h"

#include "lab/lab_definition.h"

namespace medora {

AppDefinition cliDefinition() {
    return laboratoryDefinition();
}

}  // namespace medora
