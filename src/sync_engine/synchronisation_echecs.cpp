/*
 * Turns a failed synchronisation run into a decision: whether it counts, which category it falls
 * in, what to do about it and how long to wait. An exception goes through the classifier, first by
 * type and then by the words of its message, and the resulting category goes to the policy, which
 * picks an action. The back-off delay depends on the number of consecutive failures alone. The
 * remaining functions turn enum values into fixed strings. No mutable state is kept: the fragment
 * tables are built once and then just read.
 */
#include "sync_engine/synchronisation_echecs.h"

#include "core/format_error.h"

#include <array>
#include <nlohmann/json.hpp>
#include <utility>

namespace zelvan {

// An exception_ptr can't be inspected directly, so it is rethrown here and caught by type. A null
// pointer means no failure, and anything other than SyncRunCancelled counts, even a thrown value
// that is no std::exception.
bool estEchecCompte(const std::exception_ptr& erreur) {
    if (!erreur)
        return false;
    try {
        std::rethrow_exception(erreur);
    } catch (const SyncRunCancelled&) {
        return false;
    } catch (...) {
        return true;
    }
}

QString nomSyncFailureAction(SyncFailureAction action) {
    switch (action) {
    case SyncFailureAction::Retry:
        return QStringLiteral("retry");
    case SyncFailureAction::Pause:
        return QStringLiteral("pause");
    case SyncFailureAction::Conflict:
        return QStringLiteral("conflict");
    case SyncFailureAction::UserIntervention:
        return QStringLiteral("userIntervention");
    }
    // Reached when the value matches no enumerator, as a cast integer can; it then reads as the
    // action that asks for a person.
    return QStringLiteral("userIntervention");
}

namespace {

using C = SyncFailureCategory;

// Order matters: the first fragment found decides, so the specific business refusals come
// before the generic words ("conflit", "format") that their sentences may also hold.
const std::array<std::pair<const char*, SyncFailureCategory>, 23>& fragments() {
    // Fragments must be lower case, since classifyText lowers the text before searching. No entry
    // leads to ServerIdentityMismatch, so that category has to come from a SyncFailure that
    // carries it.
    static const std::array<std::pair<const char*, SyncFailureCategory>, 23> table{{
        {"référence de stock", C::BusinessConflict},
        {"référence de lot", C::BusinessConflict},
        {"historique local incompatible", C::BusinessConflict},
        {"bootstrap requis", C::BusinessConflict},
        {"données locales", C::BusinessConflict},
        {"certificate", C::CertificateMismatch},
        {"certificat", C::CertificateMismatch},
        {"revoked", C::DeviceRevoked},
        {"révoqu", C::DeviceRevoked},
        {"unauthorized", C::Authentication},
        {"authentification", C::Authentication},
        {"credential", C::Authentication},
        {"forbidden", C::Authorization},
        {"non autorisé", C::Authorization},
        {"conflict", C::BusinessConflict},
        {"conflit", C::BusinessConflict},
        {"timeout", C::Timeout},
        {"délai", C::Timeout},
        {"503", C::ServerUnavailable},
        {"indisponible", C::ServerUnavailable},
        {"format", C::ContractPermanent},
        {"contrat", C::ContractPermanent},
        {"schema", C::ContractPermanent},
    }};
    return table;
}

// The same table as QString, converted from UTF-8 on first use so that later searches need no
// conversion. Both arrays must keep the same size and order.
const std::array<std::pair<QString, SyncFailureCategory>, 23>& fragmentsTexte() {
    static const auto table = [] {
        std::array<std::pair<QString, SyncFailureCategory>, 23> t;
        for (std::size_t i = 0; i < t.size(); ++i)
            t[i] = {QString::fromUtf8(fragments()[i].first), fragments()[i].second};
        return t;
    }();
    return table;
}

} // namespace

SyncFailureCategory SyncFailureClassifier::classifyText(const QString& texte) {
    // Example: "Conflit de format" becomes "conflit de format"; "conflit" stands before "format"
    // in the table, so the result is BusinessConflict and not ContractPermanent.
    const QString bas = texte.toLower();
    for (const auto& [fragment, categorie] : fragmentsTexte()) {
        if (bas.contains(fragment))
            return categorie;
    }
    // Text with no known fragment, empty text included, counts as transient, which the policy maps
    // to Retry.
    return C::NetworkTransient;
}

SyncFailureCategory SyncFailureClassifier::classify(const std::exception& erreur) {
    // Types are tested before any text, so a category set by the thrower can't be overridden by a
    // word in its message.
    if (const auto* echec = dynamic_cast<const SyncFailure*>(&erreur))
        return echec->category();
    if (dynamic_cast<const FormatError*>(&erreur) ||
        dynamic_cast<const nlohmann::json::parse_error*>(&erreur) ||
        dynamic_cast<const nlohmann::json::type_error*>(&erreur))
        return C::ContractPermanent;
    // The engine's and the joining flow's own refusals carry one French sentence: reading it
    // lets "Paramètre distant non autorisé." pause instead of being retried forever.
    if (const auto* propre = dynamic_cast<const ZelvanException*>(&erreur))
        return classifyText(propre->message());
    return classifyText(QString::fromUtf8(erreur.what()));
}

// Null and non-standard exceptions have no message to read, so they take the same transient
// default as unrecognised text.
SyncFailureCategory SyncFailureClassifier::classify(const std::exception_ptr& erreur) {
    if (!erreur)
        return C::NetworkTransient;
    try {
        std::rethrow_exception(erreur);
    } catch (const std::exception& e) {
        return classify(e);
    } catch (...) {
        return C::NetworkTransient;
    }
}

// The switch has no default, which lets compiler warnings point out a newly added category; a
// value outside the enum ends in UserIntervention rather than in endless retries.
SyncFailureAction SyncFailurePolicy::action(SyncFailureCategory categorie) {
    switch (categorie) {
    case C::NetworkTransient:
    case C::ServerUnavailable:
    case C::Timeout:
        return SyncFailureAction::Retry;
    case C::Authentication:
    case C::Authorization:
    case C::DeviceRevoked:
        return SyncFailureAction::Pause;
    case C::BusinessConflict:
        return SyncFailureAction::Conflict;
    case C::ContractPermanent:
    case C::CertificateMismatch:
    case C::ServerIdentityMismatch:
        return SyncFailureAction::UserIntervention;
    }
    return SyncFailureAction::UserIntervention;
}

// Failures 1 to 4 give 30, 60, 120 and 240 s; the fifth would give 480 and returns 300. A count of
// zero or less skips the loop and gives 30.
std::chrono::seconds SyncRetryBackoffPolicy::delayForFailure(int consecutiveFailures) {
    std::chrono::seconds delai = initialDelay;
    for (int i = 1; i < consecutiveFailures; ++i) {
        delai *= 2;
        // Leaving at the cap also keeps a very large count from overflowing the doubled value.
        if (delai >= maxDelay)
            return maxDelay;
    }
    return delai;
}

QString nomLanSyncConnectivityState(LanSyncConnectivityState etat) {
    using E = LanSyncConnectivityState;
    switch (etat) {
    case E::NoNetwork:
        return QStringLiteral("noNetwork");
    case E::ServerAbsent:
        return QStringLiteral("serverAbsent");
    case E::ServerAvailable:
        return QStringLiteral("serverAvailable");
    case E::Synchronizing:
        return QStringLiteral("synchronizing");
    case E::Synchronized:
        return QStringLiteral("synchronized");
    case E::Reconnecting:
        return QStringLiteral("reconnecting");
    case E::AuthenticationRequired:
        return QStringLiteral("authenticationRequired");
    case E::CertificateChanged:
        return QStringLiteral("certificateChanged");
    case E::Conflict:
        return QStringLiteral("conflict");
    }
    // A value outside the enum is shown as an absent server, never as a working link.
    return QStringLiteral("serverAbsent");
}

} // namespace zelvan
