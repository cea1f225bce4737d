#include "cli/cli_definition.h"

namespace medora {

// A small two-table definition until a full application definition is wired in.
AppDefinition cliDefinition() {
    AppDefinition def;
    def.id = "diagnostic-medora";
    def.name = "Medora";
    def.description = "Records for a small diagnostic laboratory.";
    TableDef patients;
    patients.key = "patients";
    patients.pluralLabel = "Patients";
    patients.singularLabel = "Patient";
    patients.icon = "person";
    patients.fields = {FieldDef{.key = "name", .label = "Name", .required = true, .inList = true}};
    patients.titleField = "name";
    def.tables.push_back(std::move(patients));
    return def;
}

}  // namespace medora
