/*
 * Gathers the laboratory's tables, dashboard, reports and sample data into one AppDefinition by
 * calling the builders of the other lab sources.
 */
#include "lab/lab_definition.h"

#include "lab/lab_dashboard.h"
#include "lab/lab_reports.h"
#include "lab/lab_tables.h"
#include "lab/sample_data.h"

namespace medora {

AppDefinition laboratoryDefinition() {
    AppDefinition def;
    def.id = "diagnostic-medora";
    def.name = "Medora";
    def.description =
        "Run your diagnostic lab: test orders, sample numbers, results checked against normal "
        "ranges, branded reports, billing and doctor commissions.";
    def.icon = "microscope-outline";
    def.tables = laboratoryTables();
    def.tiles = laboratoryTiles();
    def.lists = laboratoryLists();
    def.reports = laboratoryReports();
    // The function itself is stored, not called: building the definition adds no records.
    def.sampleData = addLaboratorySampleData;
    def.defaultCurrency = "Rs";
    return def;
}

}  // namespace medora
