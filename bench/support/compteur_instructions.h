#pragma once

#include <functional>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace zelvan::mesure {

// Lists the statements every connection opened after `installer` runs while `relever` is
// active: how a benchmark shows that its bare baseline makes the same statements as the
// system (the listing costs time, so it is never on while a figure is measured).
class CompteurInstructions {
public:
    // Before the first connection of the run opens.
    static void installer();
    // The SQL texts run by `action`, in order, with their bound values written in
    // (statements inside triggers excluded).
    static std::vector<std::string> relever(const std::function<void()>& action);
    // A summary: the number of statements of each kind (SELECT, INSERT INTO x, UPDATE x...).
    static std::string resume(const std::vector<std::string>& instructions);
};

} // namespace zelvan::mesure

namespace zelvan::mesure {

// Steps one row of a bare statement: every column read as its own type, as a caller that
// copies the row would. Answers the number of columns.
int lireLigne(sqlite3_stmt* s);

// The statements a system call was seen to run, prepared once on a bare connection and
// stepped in order, every column of every row read: the bare baseline of a read-only call.
class RejeuBrut {
public:
    RejeuBrut(sqlite3* db, const std::vector<std::string>& instructions);
    ~RejeuBrut();
    RejeuBrut(const RejeuBrut&) = delete;
    RejeuBrut& operator=(const RejeuBrut&) = delete;
    // Answers the number of values read.
    long executer();
    std::size_t taille() const { return m_instructions.size(); }

private:
    std::vector<sqlite3_stmt*> m_instructions;
};

} // namespace zelvan::mesure
