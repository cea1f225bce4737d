/*
 * Builds what the tests share: a controller over a JSON folder, temporary folders, file dialogs
 * answered from memory, and a small application definition. A test fixture typically makes a
 * folder, passes its path with the definition to makeApp, and lets the controller work on real
 * files there. The translation files are hooked up once per test program, before its tests run.
 */
#include "test_support.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "l10n/localization.h"
#include "platform/process.h"
#include "store/json_folder_backend.h"

namespace medora::testing {

namespace {
// Every test program reads the translation files of the source tree.
class SourceAssets : public ::testing::Environment {
public:
    // The shared pointer has a deleter that does nothing, since the file system belongs to the
    // static in realFiles() and must not be freed here.
    void SetUp() override {
        localization().useAssets(MEDORA_SOURCE_ASSETS,
                                 std::shared_ptr<FileSystem>(&realFiles(), [](FileSystem*) {}));
    }
};
// Registered while globals are initialised, so no test program has to do it in its main.
// GoogleTest takes ownership of the object, hence the bare `new`; the variable exists only for
// that side effect.
[[maybe_unused]] ::testing::Environment* const kSourceAssets =
    ::testing::AddGlobalTestEnvironment(new SourceAssets);
}  // namespace

void setEnvironment(const std::string& name, const std::optional<std::string>& value) {
#if defined(_WIN32)
    // UTF-16 never needs more units than UTF-8 has bytes, so the text's size plus one for the
    // terminator is enough. The length -1 makes the count include the terminator: "abc" returns 4
    // and is cut to 3. A failed conversion returns 0 and gives an empty string.
    auto wide = [](const std::string& text) {
        std::wstring out(text.size() + 1, L'\0');
        const int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(),
                                          static_cast<int>(out.size()));
        out.resize(n > 0 ? static_cast<size_t>(n - 1) : 0);
        return out;
    };
    // The C runtime's copy and the process's own block: the program reads the latter.
    _wputenv_s(wide(name).c_str(), value ? wide(*value).c_str() : L"");
    // A null value removes the variable here, whereas the C runtime's call above removes it on an
    // empty one.
    SetEnvironmentVariableW(wide(name).c_str(), value ? wide(*value).c_str() : nullptr);
#else
    if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
    else
        ::unsetenv(name.c_str());
#endif
}

// Created on first use and kept until the program ends, so backends may hold the reference for as
// long as they live.
FileSystem& realFiles() {
    static const std::shared_ptr<FileSystem> files = nativeFileSystem();
    return *files;
}

std::unique_ptr<AppController> makeApp(AppDefinition definition, const Clock& clock,
                                       Scheduler& scheduler, const std::string& folder) {
    return makeApp(std::move(definition), clock, scheduler, folder, realFiles());
}

std::unique_ptr<AppController> makeApp(AppDefinition definition, const Clock& clock,
                                       Scheduler& scheduler, const std::string& folder,
                                       FileSystem& files) {
    // The backend is made first because it needs definition.id, and the next statement moves the
    // definition away.
    auto backend = std::make_unique<JsonFolderBackend>(files, definition.id, folder);
    return std::make_unique<AppController>(std::move(definition), clock, scheduler,
                                           std::move(backend));
}

// create_directory answers false when the folder already exists, so the loop tries another number
// and no two test programs share a folder. Other errors throw.
TempDir::TempDir() {
    std::random_device rd;
    auto base = std::filesystem::temp_directory_path();
    for (;;) {
        auto candidate = base / ("medora-test-" + std::to_string(rd()));
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate.string();
            break;
        }
    }
}

TempDir::~TempDir() {
    // With an error code remove_all reports failure instead of throwing, which a destructor must
    // not do. A folder that cannot be removed is left behind.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

// A missing file reads as an empty string, so use exists() to tell it from an empty one. Binary
// mode keeps line endings as they are on disk.
std::string TempDir::read(const std::string& name) const {
    std::ifstream in(file(name), std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void TempDir::write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
    out << bytes;
}

bool TempDir::exists(const std::string& name) const {
    return std::filesystem::exists(file(name));
}

// The reported size is set apart from the bytes, so a test can announce a size that the content
// does not have. The reader holds its own copy of the bytes, and later changes to nextOpenBytes do
// not reach a file already chosen.
std::optional<ChosenFile> MemoryDialogs::openFile(const std::vector<std::string>&) {
    if (!nextOpenBytes) return std::nullopt;
    ChosenFile f;
    f.name = nextOpenName;
    f.size = nextOpenSize;
    std::string bytes = *nextOpenBytes;
    f.read = [bytes] { return bytes; };
    return f;
}

std::optional<SaveTarget> MemoryDialogs::chooseSaveTarget(const std::string& suggestedName) {
    if (cancelSave) return std::nullopt;
    savedName = suggestedName;
    // The name is recorded on choosing, the bytes only on writing, and writeFailure is looked up
    // at that later moment. The writer captures `this`, so the dialogs object must outlive the
    // target.
    return SaveTarget{"/chosen/" + suggestedName, [this](const std::string& bytes) {
                          if (writeFailure) throw std::runtime_error(*writeFailure);
                          savedBytes = bytes;
                      }};
}

// Four linked tables: an order refers to a person, and an order item refers to its order and to a
// test. Tests look these keys and options up by name, so renaming one affects them.
AppDefinition testDefinition() {
    AppDefinition def;
    def.id = "test-app";
    def.name = "Test App";
    def.defaultCurrency = "Rs";

    TableDef tests;
    tests.key = "tests";
    tests.pluralLabel = "Tests";
    tests.singularLabel = "Test";
    tests.fields = {
        FieldDef{.key = "name", .label = "Test name", .required = true},
        FieldDef{.key = "price", .label = "Price", .type = FieldType::Money},
    };

    // Carries most of the field types in one table, including a choice without options and a date
    // whose default is "today".
    TableDef people;
    people.key = "people";
    people.pluralLabel = "People";
    people.singularLabel = "Person";
    people.fields = {
        FieldDef{.key = "name", .label = "Name", .required = true},
        FieldDef{.key = "born", .label = "Year of birth", .type = FieldType::Number},
        FieldDef{.key = "age", .label = "Age (years)", .type = FieldType::Number},
        FieldDef{.key = "count", .label = "Count", .type = FieldType::Number},
        FieldDef{.key = "share", .label = "Share", .type = FieldType::Percent},
        FieldDef{.key = "vip", .label = "VIP", .type = FieldType::Toggle},
        FieldDef{
            .key = "since", .label = "Since", .type = FieldType::Date, .defaultValue = "today"},
        FieldDef{.key = "kind",
                 .label = "Kind",
                 .type = FieldType::Choice,
                 .options = {"Walk-in", "Referred"}},
        FieldDef{.key = "empty", .label = "Empty choice", .type = FieldType::Choice},
    };
    people.titleField = "name";

    TableDef orders;
    orders.key = "orders";
    orders.pluralLabel = "Orders";
    orders.singularLabel = "Order";
    orders.numberPrefix = "ORD-";
    orders.fields = {
        FieldDef{.key = "person",
                 .label = "Person",
                 .type = FieldType::Ref,
                 .required = true,
                 .refTable = "people"},
        FieldDef{.key = "date", .label = "Date", .type = FieldType::Date, .defaultValue = "today"},
        FieldDef{.key = "status",
                 .label = "Status",
                 .type = FieldType::Choice,
                 .options = {"Open", "Closed"}},
    };

    TableDef items;
    items.key = "items";
    items.pluralLabel = "Order items";
    items.singularLabel = "Order item";
    items.inNavigation = false;
    // Names this table's own "order" field below, the reference that ties an item to its order;
    // the two must stay in step.
    items.parentField = "order";
    items.fields = {
        FieldDef{.key = "order",
                 .label = "Order",
                 .type = FieldType::Ref,
                 .required = true,
                 .refTable = "orders"},
        FieldDef{.key = "test",
                 .label = "Test",
                 .type = FieldType::Ref,
                 .required = true,
                 .refTable = "tests"},
    };
    items.titleField = "test";

    // Each table comes after those it refers to: orders after people, items after both orders and
    // tests.
    def.tables = {std::move(tests), std::move(people), std::move(orders), std::move(items)};
    return def;
}

}  // namespace medora::testing
