/*
 * Turns SQL statements and their values into libpq calls on one connection, and libpq's replies
 * into owned results or exceptions. Parameters are flattened into the parallel arrays libpq
 * expects, with lists encoded by hand in PostgreSQL's binary format. Replies to finished
 * statements pass through one check that either wraps the result or throws its error. Prepared
 * statements are remembered per connection, so single runs and pipelines share the same set. A
 * pipeline borrows the connection and must leave pipeline mode before ordinary statements can run
 * again.
 */
#include "pg_connection.h"

#include <stdexcept>

namespace medora {
namespace {

// Element types of the binary arrays (pg_type's oids, fixed since PostgreSQL's first releases).
constexpr uint32_t kBoolOid = 16;
constexpr uint32_t kInt8Oid = 20;
constexpr uint32_t kTextOid = 25;

// libpq ends its messages with a newline, which is trimmed so the text fits in a one-line report.
std::runtime_error failure(const char* what, std::string why) {
    while (!why.empty() && why.back() == '\n') why.pop_back();
    return std::runtime_error(std::string(what) + why);
}

// Big-endian, as PostgreSQL's binary formats require: 25 becomes the bytes 00 00 00 19.
void put32(std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xff);
}

void put64(std::string& out, uint64_t v) {
    for (int shift = 56; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xff);
}

// The header of a one-dimensional array of `count` elements starting at index 1.
std::string arrayHeader(uint32_t elementType, size_t count, bool hasNull, size_t bytes) {
    std::string out;
    // The header is five 32-bit words, hence 20; `bytes` is what the caller will append, so the
    // string grows without reallocating.
    out.reserve(20 + bytes);
    put32(out, 1);
    put32(out, hasNull ? 1 : 0);
    put32(out, elementType);
    put32(out, static_cast<uint32_t>(count));
    put32(out, 1);
    return out;
}

// A result that ended its statement well, or the statement's error.
PgResult checked(PGresult* r, PGconn* conn) {
    // Takes ownership of r. A null r counts as a fatal error here, and its reason is then read
    // from the connection. The message is copied before PQclear, which frees it.
    ExecStatusType status = PQresultStatus(r);
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return PgResult(r);
    std::string why = r ? PQresultErrorMessage(r) : PQerrorMessage(conn);
    PQclear(r);
    throw failure("database statement failed: ", why);
}

// Holds pointers into the params, not copies, so the params must outlive it. A null pointer is how
// libpq is told SQL NULL.
struct Prepared {
    std::vector<const char*> values;
    std::vector<int> lengths;
    std::vector<int> formats;
    explicit Prepared(const std::vector<PgParam>& params) {
        for (const PgParam& p : params) {
            values.push_back(p.bytes ? p.bytes->data() : nullptr);
            lengths.push_back(p.bytes ? static_cast<int>(p.bytes->size()) : 0);
            formats.push_back(p.binary ? 1 : 0);
        }
    }
    int count() const { return static_cast<int>(values.size()); }
};

}  // namespace

PgParam PgArray::texts(const std::vector<std::optional<std::string_view>>& values) {
    size_t bytes = 0;
    bool hasNull = false;
    for (const auto& v : values) {
        bytes += 4 + (v ? v->size() : 0);
        hasNull = hasNull || !v;
    }
    std::string out = arrayHeader(kTextOid, values.size(), hasNull, bytes);
    for (const auto& v : values) {
        if (!v) {
            // A length of -1 marks a NULL element and no bytes follow it. For {"ab", NULL} the
            // elements take 4+2+4 = 10 bytes after the header.
            put32(out, 0xffffffff);
            continue;
        }
        put32(out, static_cast<uint32_t>(v->size()));
        out += *v;
    }
    return PgParam::binaryValue(std::move(out));
}

PgParam PgArray::bigints(const std::vector<int64_t>& values) {
    // Each element is a 4-byte length and 8 bytes of value, hence 12.
    std::string out = arrayHeader(kInt8Oid, values.size(), false, values.size() * 12);
    for (int64_t v : values) {
        put32(out, 8);
        put64(out, static_cast<uint64_t>(v));
    }
    return PgParam::binaryValue(std::move(out));
}

PgParam PgArray::booleans(const std::vector<bool>& values) {
    std::string out = arrayHeader(kBoolOid, values.size(), false, values.size() * 5);
    for (bool v : values) {
        put32(out, 1);
        out += static_cast<char>(v ? 1 : 0);
    }
    return PgParam::binaryValue(std::move(out));
}

// The signature is 11 bytes long: the ten written here and the literal's own terminating zero,
// which the explicit length keeps.
PgCopyRows::PgCopyRows() : out_("PGCOPY\n\377\r\n", 11) {
    put32(out_, 0);  // flags
    put32(out_, 0);  // header extension
}

// Must be followed by exactly `fields` add calls, because the server finds the next row only by
// counting fields.
void PgCopyRows::beginRow(int16_t fields) {
    out_ += static_cast<char>((fields >> 8) & 0xff);
    out_ += static_cast<char>(fields & 0xff);
}

void PgCopyRows::addBigint(int64_t v) {
    put32(out_, 8);
    put64(out_, static_cast<uint64_t>(v));
}

void PgCopyRows::addText(std::string_view v) {
    put32(out_, static_cast<uint32_t>(v.size()));
    out_ += v;
}

void PgCopyRows::addBoolean(bool v) {
    put32(out_, 1);
    out_ += static_cast<char>(v ? 1 : 0);
}

std::string PgCopyRows::finish() {
    // A field count of -1 in place of a row's count ends the data.
    out_ += "\xff\xff";
    return std::move(out_);
}

int64_t PgResult::integer(int row, int column) const {
    if (PQfformat(r_, column) == 0) return std::stoll(PQgetvalue(r_, row, column));
    const auto* in = reinterpret_cast<const uint8_t*>(PQgetvalue(r_, row, column));
    const int length = PQgetlength(r_, row, column);
    // Starting from all ones extends the sign of shorter integers: the two bytes ff fe give -2,
    // while 00 05 gives 5. Eight bytes fill the value completely and need no extension.
    uint64_t v = (length < 8 && length > 0 && (in[0] & 0x80)) ? ~uint64_t{0} : 0;  // sign
    for (int i = 0; i < length; ++i) v = (v << 8) | in[i];
    return static_cast<int64_t>(v);
}

PgConnection::PgConnection(const std::string& url) : conn_(PQconnectdb(url.c_str())) {
    if (PQstatus(conn_) != CONNECTION_OK) {
        std::string why = conn_ ? PQerrorMessage(conn_) : "out of memory";
        // The destructor doesn't run when a constructor throws, so the connection is freed here,
        // after its message has been copied.
        PQfinish(conn_);
        throw failure("cannot connect to the database: ", why);
    }
    exec("SET client_min_messages = warning");
}

PgConnection::~PgConnection() {
    PQfinish(conn_);
}

PgResult PgConnection::query(const char* sql, const std::vector<PgParam>& params) {
    Prepared p(params);
    // No parameter types are given, so the server infers them from the SQL; the final 0 asks for
    // text results.
    return checked(PQexecParams(conn_, sql, p.count(), nullptr, p.values.data(), p.lengths.data(),
                                p.formats.data(), 0),
                   conn_);
}

void PgConnection::prepare(const PgStatement& statement) {
    // The name alone decides, so two statements with different SQL must not share one. The set
    // keeps a view of the name, which must outlive the connection.
    if (prepared_.count(statement.name)) return;
    checked(PQprepare(conn_, statement.name, statement.sql, 0, nullptr), conn_);
    // Recorded only after success, so a statement that failed to prepare is tried again next time.
    prepared_.insert(statement.name);
}

PgResult PgConnection::run(const PgStatement& statement, const std::vector<PgParam>& params) {
    prepare(statement);
    Prepared p(params);
    return checked(
        PQexecPrepared(conn_, statement.name, p.count(), p.values.data(), p.lengths.data(),
                       p.formats.data(), statement.binaryResults ? 1 : 0),
        conn_);
}

int64_t PgConnection::copyIn(const char* sql, const std::string& rows) {
    PGresult* start = PQexec(conn_, sql);
    if (PQresultStatus(start) != PGRES_COPY_IN) {
        checked(start, conn_);  // throws the statement's error, if it had one
        throw std::runtime_error("database statement failed: not a COPY FROM STDIN");
    }
    PQclear(start);
    if (PQputCopyData(conn_, rows.data(), static_cast<int>(rows.size())) != 1 ||
        PQputCopyEnd(conn_, nullptr) != 1) {
        throw failure("database statement failed: ", PQerrorMessage(conn_));
    }
    // Errors in the rows surface here, once the server has read them all. Reading on until null
    // then frees the connection for its next command.
    PgResult done = checked(PQgetResult(conn_), conn_);
    while (PGresult* extra = PQgetResult(conn_)) PQclear(extra);
    return done.changed();
}

void PgConnection::exec(const char* sql) {
    PGresult* r = PQexec(conn_, sql);
    checked(r, conn_);
}

// Reports libpq's last known state without asking the server. An open or failed transaction, or a
// pipeline left unfinished, also makes it false.
bool PgConnection::healthy() const {
    return PQstatus(conn_) == CONNECTION_OK && PQtransactionStatus(conn_) == PQTRANS_IDLE &&
           PQpipelineStatus(conn_) == PQ_PIPELINE_OFF;
}

size_t PgPipeline::add(const PgStatement& statement, std::vector<PgParam> params) {
    // Only the statement's address is kept, so it must live until run() has finished.
    entries_.push_back({&statement, std::move(params)});
    return entries_.size() - 1;
}

std::vector<PgResult> PgPipeline::run() {
    // Statements new to this connection are prepared first, each in a round trip of its own.
    for (const Entry& e : entries_) c_.prepare(*e.statement);
    PGconn* conn = c_.conn_;
    if (!PQenterPipelineMode(conn))
        throw failure("database pipeline failed: ", PQerrorMessage(conn));
    for (const Entry& e : entries_) {
        // libpq copies the values into its send buffer, so this can go at the end of each turn.
        Prepared p(e.params);
        if (!PQsendQueryPrepared(conn, e.statement->name, p.count(), p.values.data(),
                                 p.lengths.data(), p.formats.data(),
                                 e.statement->binaryResults ? 1 : 0)) {
            throw failure("database statement failed: ", PQerrorMessage(conn));
        }
    }
    if (!PQpipelineSync(conn)) throw failure("database statement failed: ", PQerrorMessage(conn));
    // Every result is read, even after a failure, so the connection is left in step.
    std::vector<PgResult> results;
    std::optional<std::runtime_error> error;
    for (size_t i = 0; i < entries_.size(); ++i) {
        PGresult* r = PQgetResult(conn);
        // Each statement's results end with a null, which the next line consumes. A null in first
        // place therefore means no answer came.
        if (r == nullptr) throw failure("database connection lost: ", PQerrorMessage(conn));
        while (PGresult* extra = PQgetResult(conn)) PQclear(extra);
        ExecStatusType status = PQresultStatus(r);
        if (status == PGRES_PIPELINE_ABORTED) {
            PQclear(r);
            // An empty placeholder keeps the places add() returned valid. If the second of three
            // statements fails, its own place and the third's are both empty.
            results.emplace_back(nullptr);
            continue;
        }
        try {
            results.push_back(checked(r, conn));
        } catch (const std::runtime_error& e) {
            if (!error) error = e;
            results.emplace_back(nullptr);
        }
    }
    // The sync point answers once, after all the statements, and has no closing null of its own.
    PGresult* sync = PQgetResult(conn);
    const bool synced = PQresultStatus(sync) == PGRES_PIPELINE_SYNC;
    PQclear(sync);
    if (!synced) throw failure("database connection lost: ", PQerrorMessage(conn));
    PQexitPipelineMode(conn);
    entries_.clear();
    // Thrown only after pipeline mode has been left and the entries cleared, so a failed statement
    // doesn't itself keep the connection or this object from being used again.
    if (error) throw *error;
    return results;
}

}  // namespace medora
