#pragma once
// One libpq connection for PostgresSyncStorage. Every value travels as a query parameter; the
// statements a storage runs often are prepared once per connection, and several of them can go
// in one round trip (a pipeline), since on a loaded machine each round trip costs two context
// switches besides the statement. Lists of values go as binary arrays, which the server reads
// without parsing text.
//
//   PgPipeline p(c);
//   size_t lock = p.add(kLockBusiness, {std::string("7")});
//   size_t rows = p.add(kCurrentRows, {...});
//   std::vector<PgResult> results = p.run();  // one round trip; throws if any failed

#include <libpq-fe.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace medora {

// A query parameter: a text the server parses (or SQL NULL), or a value in binary form.
struct PgParam {
    PgParam(std::string text) : bytes(std::move(text)) {}  // NOLINT: texts are most parameters
    PgParam(std::optional<std::string> text) : bytes(std::move(text)) {}  // NOLINT
    static PgParam number(int64_t v) { return PgParam(std::to_string(v)); }
    static PgParam binaryValue(std::string b) {
        PgParam p(std::move(b));
        p.binary = true;
        return p;
    }

    std::optional<std::string> bytes;
    bool binary = false;
};

// One-dimensional arrays in PostgreSQL's binary format: text[], bigint[], boolean[].
class PgArray {
public:
    static PgParam texts(const std::vector<std::optional<std::string_view>>& values);
    static PgParam bigints(const std::vector<int64_t>& values);
    static PgParam booleans(const std::vector<bool>& values);
};

// Rows in COPY's binary format, for PgConnection::copyIn: the fastest way in for many rows,
// stored a page at a time.
class PgCopyRows {
public:
    PgCopyRows();
    void beginRow(int16_t fields);
    void addBigint(int64_t v);
    void addText(std::string_view v);  // a text or a bytea's bytes
    void addBoolean(bool v);
    // The rows with the trailer; the builder is spent.
    std::string finish();

private:
    std::string out_;
};

// A statement prepared on first use in each connection under its name. Binary results spare
// the server spelling bytea in hex and the reader parsing numbers.
struct PgStatement {
    const char* name;
    const char* sql;
    bool binaryResults = false;
};

class PgResult {
public:
    explicit PgResult(PGresult* r) : r_(r) {}
    ~PgResult() { PQclear(r_); }
    PgResult(PgResult&& o) noexcept : r_(o.r_) { o.r_ = nullptr; }
    PgResult& operator=(PgResult&& o) noexcept {
        std::swap(r_, o.r_);
        return *this;
    }
    PgResult(const PgResult&) = delete;
    int rows() const { return PQntuples(r_); }
    bool null(int row, int column) const { return PQgetisnull(r_, row, column) != 0; }
    // A text, or a bytea's bytes in a binary result.
    std::string text(int row, int column) const { return std::string(bytes(row, column)); }
    std::string_view bytes(int row, int column) const {
        return {PQgetvalue(r_, row, column), static_cast<size_t>(PQgetlength(r_, row, column))};
    }
    // A bigint (or, in a binary result, any integer).
    int64_t integer(int row, int column) const;
    bool boolean(int row, int column) const {
        const char first = PQgetvalue(r_, row, column)[0];
        return PQfformat(r_, column) == 1 ? first != 0 : first == 't';
    }
    int64_t changed() const {
        const char* n = PQcmdTuples(r_);
        return n && *n ? std::stoll(n) : 0;
    }

private:
    PGresult* r_;
};

class PgConnection {
public:
    // Throws std::runtime_error when it cannot connect.
    explicit PgConnection(const std::string& url);
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    // Runs one statement, unprepared; throws on failure.
    PgResult query(const char* sql, const std::vector<PgParam>& params = {});
    // Runs one prepared statement; throws on failure.
    PgResult run(const PgStatement& statement, const std::vector<PgParam>& params = {});
    // Runs a COPY ... FROM STDIN (FORMAT binary) with the given rows; throws on failure.
    int64_t copyIn(const char* sql, const std::string& rows);
    // Runs statements without parameters, several at once if need be.
    void exec(const char* sql);
    bool healthy() const;

private:
    friend class PgPipeline;
    void prepare(const PgStatement& statement);
    PGconn* conn_;
    std::unordered_set<std::string_view> prepared_;
};

// Statements sent together and answered in one round trip, run in order; after one fails the
// rest are skipped and run() throws its error.
class PgPipeline {
public:
    explicit PgPipeline(PgConnection& c) : c_(c) {}
    // Returns the statement's place among run()'s results.
    size_t add(const PgStatement& statement, std::vector<PgParam> params = {});
    std::vector<PgResult> run();

private:
    struct Entry {
        const PgStatement* statement;
        std::vector<PgParam> params;
    };
    PgConnection& c_;
    std::vector<Entry> entries_;
};

}  // namespace medora
