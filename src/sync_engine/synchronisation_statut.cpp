/*
 * Turns raw synchronisation state and errors into what the screens show: a status, its label and
 * icon, a message and a relative time. The projection picks one status from the link state, the
 * clock and the stored state by a fixed order of precedence, and the live variant repeats it when
 * the link changes or the state is loaded again. Errors go from a failure category and keywords in
 * their text to a message category, then to fixed sentences in two languages. The mode names at
 * the top also serve as the stored form of the setting.
 */
#include "sync_engine/synchronisation_statut.h"

#include "core/horloge.h"
#include "core/langue_active.h"
#include "sync/sync_failure.h"

namespace zelvan {

// These names are written to the settings and read back by depuis; a changed name would make the
// values already stored read as Local.
QString ModeSynchronisationLibelle::nom(ModeSynchronisation mode) {
    switch (mode) {
    case ModeSynchronisation::Local:
        return QStringLiteral("local");
    case ModeSynchronisation::Hybride:
        return QStringLiteral("hybride");
    case ModeSynchronisation::Online:
        return QStringLiteral("online");
    }
    // Reached by a value outside the enumeration; it takes the mode that exchanges nothing.
    return QStringLiteral("local");
}

ModeSynchronisation ModeSynchronisationLibelle::depuis(const std::optional<QString>& texte) {
    if (!texte)
        return ModeSynchronisation::Local;
    // Compares with the output of nom, so reading and writing share one spelling. The match is
    // exact: "hybride" is found, while "Hybride" or a name with a space around it falls back to
    // Local.
    for (const ModeSynchronisation m :
         {ModeSynchronisation::Local, ModeSynchronisation::Hybride, ModeSynchronisation::Online}) {
        if (*texte == nom(m))
            return m;
    }
    return ModeSynchronisation::Local;
}

SynchronisationStatusPresentation SynchronisationStatusPresentation::from(StatutSynchronisationUx statut) {
    using S = StatutSynchronisationUx;
    // Takes the label in French and English, the description in French and English, then the icon
    // name and the colour. The icon and colour are read as Latin-1, so they must stay within that
    // set.
    const auto p = [](const char* lfr, const char* len, const char* dfr, const char* den, const char* icone,
                      const char* couleur) {
        return SynchronisationStatusPresentation{LangueActive::selon(lfr, len), LangueActive::selon(dfr, den),
                                                 QString::fromLatin1(icone), QString::fromLatin1(couleur)};
    };
    switch (statut) {
    case S::Local:
        return p("Local", "Local", "Les données restent sur cet appareil.", "Data stays on this device.",
                 "laptop_outlined", "#607D8B");
    case S::Connexion:
        return p("Connexion…", "Connecting…", "Connexion au serveur en cours.", "Connecting to the server.",
                 "wifi_find", "#2196F3");
    case S::Synchronisation:
        return p("Synchronisation…", "Synchronizing…", "Synchronisation des données en cours.",
                 "Data synchronization in progress.", "sync", "#2196F3");
    case S::Synchronise:
        return p("Synchronisé", "Synchronized", "Toutes les données sont synchronisées.",
                 "All data is synchronized.", "cloud_done_outlined", "#4CAF50");
    case S::DonneesEnAttente:
        return p("Données en attente", "Pending data",
                 "Des données seront envoyées à la prochaine synchronisation.",
                 "Data will be sent during the next synchronization.", "cloud_upload_outlined", "#FF9800");
    case S::Indisponible:
        return p("Hors réseau", "Offline", "Vos données sont conservées sur cet appareil.",
                 "Your data is kept on this device.", "cloud_off_outlined", "#607D8B");
    case S::EnRetard:
        return p("En retard", "Delayed", "La dernière synchronisation commence à dater.",
                 "The last synchronization is becoming outdated.", "schedule_outlined", "#FF9800");
    case S::AttentionRequise:
        return p("Attention requise", "Attention required", "Une intervention est nécessaire.",
                 "Action is required.", "warning_amber_rounded", "#FF5722");
    case S::Bloque:
        return p("Synchronisation bloquée", "Synchronization blocked",
                 "Une intervention est nécessaire avant de continuer.",
                 "Action is required before continuing.", "lock_outline", "#F44336");
    }
    // A value outside the enumeration is shown as Local; the recursion ends there because that
    // case returns directly.
    return from(S::Local);
}

// Late means that data is waiting and the last success is too old. The unnamed argument, where
// statut passes the next attempt, plays no part in the answer.
bool PolitiqueRetardSynchronisation::estEnRetard(const std::optional<QDateTime>& dernierSucces,
                                                 const std::optional<QDateTime>& derniereTentative,
                                                 qint64 enAttente, const QDateTime& maintenant,
                                                 const std::optional<QDateTime>&, bool enCours) {
    // With an empty queue even a very old success is not late, and a run under way suspends the
    // judgement.
    if (enAttente <= 0 || enCours)
        return false;
    // The last attempt stands in until a first success exists. After that, recent failed attempts
    // do not hide an old success.
    const std::optional<QDateTime>& reference = dernierSucces ? dernierSucces : derniereTentative;
    if (!reference)
        return false;
    // Seconds become milliseconds, and the comparison is strict: an age equal to the delay is not
    // yet late, one millisecond more is. A reference in the future gives a negative age and is not
    // late.
    return reference->msecsTo(maintenant) > delaiSecondes * 1000;
}

QString SynchronisationUxProjection::texteBloques(qint64 nombre) {
    // The number goes in after the language is chosen: 3 gives "3 blocked event(s): open the
    // queue." in English.
    return LangueActive::selon(QStringLiteral("%1 événement(s) bloqué(s) : ouvrez la file d’attente."),
                               QStringLiteral("%1 blocked event(s): open the queue."))
        .arg(nombre);
}

// The first test that matches wins, so the order of the tests is the order of importance; moving
// one changes what the user sees when several conditions hold at once.
StatutSynchronisationUx SynchronisationUxProjection::statut(LanSyncConnectivityState s,
                                                            const QDateTime& maintenant,
                                                            const EtatSynchronisation& e) {
    using S = StatutSynchronisationUx;
    using L = LanSyncConnectivityState;
    // Local mode hides everything else, including errors left in the queue and a link state from
    // before the change of mode.
    if (e.mode == ModeSynchronisation::Local)
        return S::Local;
    // Either source is enough: the live signal, or outbox rows marked as processing in the loaded
    // state.
    if (s == L::Synchronizing || e.synchronisationEnCours)
        return S::Synchronisation;
    if (s == L::Reconnecting)
        return S::Connexion;
    // Comes before the error count, so a rejected session or certificate shows as blocked even
    // when events are also in error.
    if (s == L::AuthenticationRequired || s == L::CertificateChanged)
        return S::Bloque;
    // Dead letters count among the errors, so they stop here too, before any "Synchronisé":
    // nothing retries them until an administrator puts them back.
    if (e.evenementsEnErreur > 0 || e.evenementsBloques > 0 || e.conflitsOuverts > 0 || s == L::Conflict)
        return S::AttentionRequise;
    // Tested before the network states: a device that is offline with old waiting data shows "En
    // retard", and shows "Hors réseau" while the last success is still recent.
    if (PolitiqueRetardSynchronisation::estEnRetard(e.dernierSucces, e.derniereSynchronisation,
                                                    e.evenementsEnAttente, maintenant, e.prochaineTentative,
                                                    e.synchronisationEnCours))
        return S::EnRetard;
    if (s == L::NoNetwork || s == L::ServerAbsent)
        return S::Indisponible;
    // The stored connection state also counts: a link reported as Synchronized still shows as
    // offline if the loaded row says the server is unavailable.
    if (e.etatConnexion == EtatConnexionSynchronisation::Indisponible)
        return S::Indisponible;
    if (e.evenementsEnAttente > 0)
        return S::DonneesEnAttente;
    // Beyond this point the server must be known as reachable, from the live link or from the
    // stored state; one of the two is enough.
    if (s != L::Synchronized && s != L::ServerAvailable &&
        e.etatConnexion != EtatConnexionSynchronisation::Disponible)
        return S::Connexion;
    // A reachable server is not proof of a synchronisation: without a recorded success the status
    // stays at connecting.
    return e.dernierSucces ? S::Synchronise : S::Connexion;
}

EtatSynchronisationUx SynchronisationUxProjection::projeter(LanSyncConnectivityState connexion,
                                                            const QDateTime& maintenant,
                                                            const EtatSynchronisation& e) {
    EtatSynchronisationUx ux;
    ux.statut = statut(connexion, maintenant, e);
    ux.derniereSynchronisation = e.derniereSynchronisation;
    ux.dernierSucces = e.dernierSucces;
    ux.prochaineTentative = e.prochaineTentative;
    ux.enAttente = e.evenementsEnAttente;
    ux.bloques = e.evenementsBloques;
    // The blocked count is copied in every mode, but the sentence that asks the user to open the
    // queue is left out in Local.
    if (e.mode != ModeSynchronisation::Local && e.evenementsBloques > 0)
        ux.detail = texteBloques(e.evenementsBloques);
    return ux;
}

SynchronisationUxProjectionLive::SynchronisationUxProjectionLive(Chargeur chargerEtat, const Horloge& horloge,
                                                                 QObject* parent)
    : QObject(parent), m_charger(std::move(chargerEtat)), m_horloge(horloge) {}

void SynchronisationUxProjectionLive::demarrer() {
    actualiser();
}

void SynchronisationUxProjectionLive::actualiser() {
    // If the loader throws, the assignment does not take place and the former state and value
    // stay. demarrer and actualiser let the exception reach their caller; connexionChangee catches
    // it.
    m_dernierEtat = m_charger();
    publier();
}

// Once a state is loaded, a link change emits `change` twice: first with the new link and the
// former state, then with the state read again. If the load fails, the first emission stands.
void SynchronisationUxProjectionLive::connexionChangee(LanSyncConnectivityState etat) {
    m_connexion = etat;
    // The new link state shows at once, before the database answers.
    publier();
    try {
        actualiser();
    } catch (const std::exception&) {
        // The last published value stays; the next change or action loads again.
    }
}

void SynchronisationUxProjectionLive::publier() {
    // Before the first successful load there is nothing to project, so a link change is remembered
    // in m_connexion and shown after that load.
    if (!m_dernierEtat)
        return;
    // The clock is read at each publication, so the same stored state can turn from waiting to
    // late between two of them.
    m_valeur = SynchronisationUxProjection::projeter(m_connexion, m_horloge.maintenant(), *m_dernierEtat);
    emit change(m_valeur);
}

QString SynchronisationMessagePresenter::messageSur(const QString& message) {
    QString texte = message;
    // Everything from the word on is cut, whatever its case, since a token follows it: "Refus
    // Bearer abc" becomes "Refus". The space in the search text keeps "bearer" at the very end of
    // a message from matching.
    const qsizetype porteur = texte.indexOf(QLatin1String("bearer "), 0, Qt::CaseInsensitive);
    if (porteur >= 0)
        texte.truncate(porteur);
    // Each character is replaced by one space, so a CR LF pair leaves two. The trim comes before
    // the length test, so that outer spaces do not use up part of the 500 characters.
    texte.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    texte = texte.trimmed();
    if (texte.size() > 500)
        texte.truncate(500);
    return texte;
}

// Keywords in the text come before the failure category, because they can name a more precise
// cause. The text must already be in lower case, as the search is case-sensitive and the fragments
// are in lower case.
CategorieMessageSynchronisation SynchronisationMessagePresenter::categorie(SyncFailureCategory echec,
                                                                           const QString& t) {
    using M = CategorieMessageSynchronisation;
    using C = SyncFailureCategory;
    // The fragments hold accented letters, hence the UTF-8 conversion.
    const auto a = [&](const char* fragment) { return t.contains(QString::fromUtf8(fragment)); };
    // Both words are required, and this test precedes the one on "établissement": "utilisateur
    // révoqué pour cet établissement" gives the revoked user, not the unauthorised establishment.
    if (a("utilisateur") && a("révo"))
        return M::UtilisateurRevoque;
    if (a("rôle") && a("révo"))
        return M::RoleRevoque;
    // One word is enough here, whatever the category: even a network failure whose text names an
    // "établissement" gets this message.
    if (a("établissement"))
        return M::EtablissementNonAutorise;
    // Precedes the credential test, so a text that mentions both "association" and "credential" is
    // reported as a pairing matter.
    if (a("pairing") || a("association"))
        return M::PairingInvalide;
    if (a("credential") || a("autorisation appareil"))
        return M::CredentialInvalide;
    // Reached when no keyword matched. The text "Session de synchronisation révoquée." holds
    // "révo" but neither "utilisateur" nor "rôle", so its DeviceRevoked category decides and gives
    // CredentialInvalide.
    switch (echec) {
    case C::NetworkTransient:
        return M::ReseauIndisponible;
    case C::ServerUnavailable:
        return M::ServeurIndisponible;
    case C::Timeout:
        return M::ErreurTemporaire;
    case C::Authentication:
        return M::AuthentificationRefusee;
    case C::Authorization:
        return M::EtablissementNonAutorise;
    case C::ContractPermanent:
        return M::ErreurPermanente;
    case C::BusinessConflict:
        return M::ConflitMetier;
    case C::CertificateMismatch:
        return M::CertificatDifferent;
    case C::DeviceRevoked:
        return M::CredentialInvalide;
    case C::ServerIdentityMismatch:
        return M::IdentiteServeurDifferente;
    }
    return M::Inconnue;
}

MessageSynchronisationUx SynchronisationMessagePresenter::presenterErreur(const std::exception_ptr& erreur) {
    // The category comes from the classifier for any kind of error; the text below refines it for
    // a SyncFailure alone.
    SyncFailureCategory echec = SyncFailureClassifier::classify(erreur);
    QString motsCles;
    if (erreur) {
        try {
            std::rethrow_exception(erreur);
        } catch (const SyncFailure& f) {
            // Lower case lets "Établissement" at the start of a sentence match the fragment
            // "établissement". The text serves to choose a message and is not itself shown.
            motsCles = f.message().toLower();
        } catch (...) {
        }
    }
    return presenterCategorie(categorie(echec, motsCles));
}

// Maps a category to a title, a text and a retry flag. The flag is true for the four cases that
// wait for no one's action: main device unavailable, network unavailable, data waiting and
// temporary error.
MessageSynchronisationUx
SynchronisationMessagePresenter::presenterCategorie(CategorieMessageSynchronisation c) {
    using M = CategorieMessageSynchronisation;
    // The retry flag comes first, then the title in French and English, then the text in French
    // and English.
    const auto m = [](bool retry, const char* tfr, const char* ten, const char* xfr, const char* xen) {
        return MessageSynchronisationUx{LangueActive::selon(tfr, ten), LangueActive::selon(xfr, xen), retry};
    };
    switch (c) {
    case M::ServeurIndisponible:
        return m(
            true, "Poste principal indisponible", "Main device unavailable",
            "ZelVan ne parvient pas à joindre le poste principal. Vous pouvez continuer à travailler ; vos "
            "opérations seront synchronisées dès son retour.",
            "ZelVan cannot reach the main device. You can continue working; your operations will be "
            "synchronized when it is available again.");
    case M::ReseauIndisponible:
        return m(
            true, "Hors réseau", "Offline",
            "Vous pouvez continuer à travailler. Vos opérations seront envoyées automatiquement lorsque le "
            "réseau sera disponible.",
            "You can continue working. Your operations will be sent automatically when the network is "
            "available.");
    case M::Reconnexion:
        return m(false, "Connexion en cours", "Connecting",
                 "ZelVan recherche le poste principal. Aucune action n’est nécessaire.",
                 "ZelVan is looking for the main device. No action is required.");
    case M::AuthentificationRefusee:
        return m(
            false, "Accès à vérifier", "Access needs checking",
            "Ce poste n’est plus autorisé à synchroniser. Contactez un administrateur de votre entreprise.",
            "This device is no longer authorized to synchronize. Contact an administrator in your company.");
    case M::UtilisateurRevoque:
        return m(false, "Compte désactivé", "Account disabled",
                 "Votre compte ne permet plus la synchronisation. Contactez un administrateur de votre "
                 "entreprise.",
                 "Your account no longer allows synchronization. Contact an administrator in your company.");
    case M::RoleRevoque:
        return m(
            false, "Rôle à vérifier", "Role needs checking",
            "Votre rôle ne permet plus la synchronisation. Contactez un administrateur de votre entreprise.",
            "Your role no longer allows synchronization. Contact an administrator in your company.");
    case M::EtablissementNonAutorise:
        return m(false, "Établissement non autorisé", "Unauthorized establishment",
                 "Votre compte n’est pas autorisé pour cet établissement. Contactez un administrateur.",
                 "Your account is not authorized for this establishment. Contact an administrator.");
    case M::PairingInvalide:
        return m(false, "Association à vérifier", "Pairing needs checking",
                 "Ce poste doit être associé de nouveau au poste principal par un administrateur.",
                 "An administrator must pair this device with the main device again.");
    case M::CredentialInvalide:
        return m(false, "Autorisation du poste expirée", "Device authorization expired",
                 "L’autorisation de ce poste doit être renouvelée par un administrateur.",
                 "An administrator must renew this device’s authorization.");
    // A different certificate and a different server identity share one message, as both block
    // synchronisation until someone checks the main device.
    case M::CertificatDifferent:
    case M::IdentiteServeurDifferente:
        return m(
            false, "Connexion sécurisée interrompue", "Secure connection interrupted",
            "ZelVan a détecté un changement de sécurité sur le poste principal. La synchronisation est "
            "bloquée jusqu’à vérification.",
            "ZelVan detected a security change on the main device. Synchronization is blocked until it is "
            "checked.");
    // The BOOTSTRAP_CONFLICT refusal also lands here unless a keyword matched first; the
    // serveurContientDonnees flag, set by the service, is what sets it apart for the page.
    case M::ConflitMetier:
        return m(
            false, "Remise à niveau nécessaire", "Refresh required",
            "Les données locales de cet appareil sont incompatibles avec l’historique du serveur. Une remise "
            "à niveau depuis le serveur est nécessaire.",
            "The local data on this device is incompatible with the server history. The data must be "
            "refreshed from the server.");
    case M::DonneesEnAttente:
        return m(true, "Données en attente", "Pending data",
                 "Vos opérations sont conservées sur cet appareil et seront synchronisées automatiquement.",
                 "Your operations are stored on this device and will be synchronized automatically.");
    case M::ErreurTemporaire:
        return m(true, "Synchronisation momentanément impossible", "Synchronization temporarily unavailable",
                 "ZelVan réessaiera automatiquement. Vous pouvez continuer à travailler.",
                 "ZelVan will retry automatically. You can continue working.");
    case M::ErreurPermanente:
        return m(false, "Synchronisation à vérifier", "Synchronization needs checking",
                 "Une intervention est nécessaire avant de reprendre la synchronisation.",
                 "Action is required before synchronization can resume.");
    // Leaves the switch for the general message below, which also covers a value outside the
    // enumeration.
    case M::Inconnue:
        break;
    }
    return m(false, "Synchronisation indisponible", "Synchronization unavailable",
             "La synchronisation n’a pas pu être terminée. Vos données locales restent disponibles.",
             "Synchronization could not be completed. Your local data remains available.");
}

QString synchronisationRelativeTime(const std::optional<QDateTime>& moment, const QDateTime& maintenant) {
    if (!moment)
        return LangueActive::selon("Jamais", "Never");
    // The conversion matters for the clock time at the end; the difference below compares instants
    // and does not depend on either time zone.
    const QDateTime local = moment->toLocalTime();
    const qint64 ecartMs = local.msecsTo(maintenant);
    // The lower bound keeps a moment in the future, as when two clocks disagree, from reading as
    // "Just now".
    if (ecartMs >= 0 && ecartMs < 60'000)
        return LangueActive::selon("À l’instant", "Just now");
    if (ecartMs >= 60'000 && ecartMs < 3'600'000) {
        // Whole minutes, rounded down: 150,000 ms gives 2 min, and 3,599,999 ms gives 59 min.
        const qint64 minutes = ecartMs / 60'000;
        return LangueActive::selon(QStringLiteral("Il y a %1 min"), QStringLiteral("%1 min ago"))
            .arg(minutes);
    }
    // From one hour on, and for a moment in the future, the local clock time is shown without its
    // day.
    return local.toString(QStringLiteral("HH:mm"));
}

} // namespace zelvan
