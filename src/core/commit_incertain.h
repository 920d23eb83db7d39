#pragma once

#include "core/commit_echoue_exception.h"
#include "core/database_helper.h"
#include "core/journal_tentatives.h"
#include "core/preuves_tentatives.h"

#include <QString>
#include <optional>
#include <type_traits>
#include <utility>

namespace zelvan {

// Every write that moves money goes through here. A COMMIT can fail after its rows reached
// the write-ahead log (a disk sync, a full disk, the checkpoint that follows it): SQLite
// says "failed", yet the rows may be there, now or at the next opening. Telling the cashier
// "try again" then records the sale twice. So the write carries a key fixed before its first
// attempt (a sale's reference, the register session's id and state...), and when the commit
// fails the connection is opened anew and the key looked up: the caller learns what the disk
// holds, never a false failure.
//
//   const QString reference = ...; // fixed once, before the first attempt
//   return CommitIncertain::executer(
//       helper,
//       [&](DatabaseExecutor& txn) { /* the writes */ return resultat; },
//       [&](DatabaseExecutor& db) -> std::optional<Resultat> { /* read it back by reference */ });
//
// `action` runs in one transaction, as `DatabaseConnection::transaction`. `retrouver` runs on
// the reopened connection, outside any transaction, only after a failed commit: what it
// returns is the result; when it returns nothing, the commit's own failure is thrown (the
// write is not stored, a new attempt is safe); when it cannot run, `IssueInconnueException`.
// For an action that returns nothing, `retrouver` returns a bool.
class CommitIncertain {
public:
    template <typename Action, typename Retrouver>
    static auto executer(DatabaseHelper& helper, Action&& action, Retrouver&& retrouver,
                         TransactionMode mode = TransactionMode::Immediate)
        -> std::invoke_result_t<Action, DatabaseExecutor&> {
        using Result = std::invoke_result_t<Action, DatabaseExecutor&>;
        auto connexion = helper.database();
        try {
            return connexion->transaction(std::forward<Action>(action), mode);
        } catch (const CommitEchoueException& echec) {
            connexion.reset();
            if constexpr (std::is_void_v<Result>) {
                if (!relire<bool>(helper, retrouver))
                    throw;
                return;
            } else {
                std::optional<Result> trouve = relire<std::optional<Result>>(helper, retrouver);
                if (!trouve)
                    throw;
                return std::move(*trouve);
            }
        }
    }

    // The same for a write of money whose process may die in its commit. `tentative` goes to
    // the data folder's attempt journal before the transaction (written, not flushed: it
    // survives a killed process), and its proof (PreuvesTentatives) into the transaction
    // itself, after the action's rows, so that a stored write is on the disk with its proof
    // whatever the journal kept. Both go once the outcome is known (stored, refused,
    // failed); both stay when the outcome could not be learnt, or when the process died, for
    // the next start to report.
    template <typename Action, typename Retrouver>
    static auto executer(DatabaseHelper& helper, const TentativeEnVol& tentative, Action&& action,
                         Retrouver&& retrouver, TransactionMode mode = TransactionMode::Immediate)
        -> std::invoke_result_t<Action, DatabaseExecutor&> {
        using Result = std::invoke_result_t<Action, DatabaseExecutor&>;
        JournalTentatives journal = JournalTentatives::pourBase(helper.database()->path());
        const std::optional<int> emplacement = journal.ecrire(tentative);
        auto avecPreuve = [&](DatabaseExecutor& txn) -> Result {
            if constexpr (std::is_void_v<Result>) {
                action(txn);
                PreuvesTentatives::inscrire(txn, tentative);
            } else {
                Result resultat = action(txn);
                PreuvesTentatives::inscrire(txn, tentative);
                return resultat;
            }
        };
        // The proof first: a death between the two leaves the journal's entry, whose look-up
        // finds the stored write.
        const auto conclure = [&](bool stockee) {
            if (stockee)
                PreuvesTentatives::retirerSansAttendre(*helper.database(), tentative.cle);
            if (emplacement)
                journal.retirer(*emplacement);
        };
        try {
            if constexpr (std::is_void_v<Result>) {
                executer(helper, avecPreuve, std::forward<Retrouver>(retrouver), mode);
                conclure(true);
                return;
            } else {
                Result resultat = executer(helper, avecPreuve, std::forward<Retrouver>(retrouver), mode);
                conclure(true);
                return resultat;
            }
        } catch (const IssueInconnueException&) {
            throw;
        } catch (...) {
            // Refused or not stored: the transaction and its proof were rolled back.
            conclure(false);
            throw;
        }
    }

    static QString messageIssueInconnue() {
        return QStringLiteral("L’enregistrement n’a pas pu être confirmé : la base de données ne répond "
                              "plus. Relancez l’application et vérifiez l’historique avant de réessayer.");
    }

private:
    template <typename Lu, typename Retrouver>
    static Lu relire(DatabaseHelper& helper, Retrouver& retrouver) {
        try {
            // Closed and opened anew, so that the reading sees what the disk holds (the log's
            // recovery included), not what this connection's failed commit left in memory.
            // Other callers wait for the reopening as they do for a backup.
            helper.fermerPourMaintenance();
            helper.rouvrirApresMaintenance();
            auto neuve = helper.database();
            return retrouver(static_cast<DatabaseExecutor&>(*neuve));
        } catch (const std::exception&) {
            throw IssueInconnueException(messageIssueInconnue());
        }
    }
};

} // namespace zelvan
