#pragma once

#include "core/zelvan_exception.h"
#include "platform/document_share_service.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <atomic>
#include <functional>
#include <optional>

namespace zelvan {

class AppSettingsService;
class ArretBase;
class AuditWriter;
class DatabaseHelper;
class Horloge;
class PermissionAuthorizer;
class SuiviProgression;

// The kind of a backup, read from its file name.
enum class TypeSauvegarde { Manuelle, Automatique, Securite };

// One backup file of the backup folder.
struct BackupInfo {
    QString chemin;
    QString nom;
    // The moment written in the name; the file's modification time when the name holds none
    // (a copy keeps its source's time, so the name is what says when a backup was made).
    QDateTime date;
    qint64 taille = 0;
    TypeSauvegarde type = TypeSauvegarde::Manuelle;
    bool dateDuNom = true;

    // "512 o", "13.0 Ko", "2.4 Mo".
    QString tailleLisible() const;
    // "05/03/2025".
    QString dateLisible() const;
    // "14:07".
    QString heureLisible() const;
};

// The verdict on a file offered for a restore.
struct ValidationSauvegarde {
    bool valide = false;
    QString message;
    int versionSchema = 0;
};

// The failure of a backup operation: its one message is shown as it is.
class SauvegardeException : public ZelvanException {
public:
    using ZelvanException::ZelvanException;
};

// Makes, lists, checks, restores, deletes, imports and shares the backups of the local
// database, kept in "backups" beside its file. A copy is SQLite's online backup of the
// open database, made while the program keeps recording; a restore checks a private copy of
// the chosen file as untrusted input, brings it to the current schema, keeps a safety copy
// of the current data and swaps the files by a rename inside the database's maintenance
// stop (which also stops and starts again the synchronisation and its server), putting the
// safety copy back when the restored file does not open.
class SauvegardeService {
public:
    SauvegardeService(DatabaseHelper& database, ArretBase& arret, AppSettingsService& reglages,
                      PermissionAuthorizer& autorisations, AuditWriter& audit, Horloge& horloge,
                      DocumentShareService* partage = nullptr);

    // Every ".db" file directly in the backup folder, newest first by the date of its name;
    // the files whose name holds no date come last. "sauvegardes.creer".
    QList<BackupInfo> listerSauvegardesLocales();
    // "sauvegardes.creer"; exclusive.
    QString creerSauvegardeManuelle(SuiviProgression* suivi = nullptr);
    // When the automatic backup is on and none is dated today, an exclusive copy followed by
    // the pruning; nothing otherwise. Needs no right: it runs for whoever opens the page.
    std::optional<QString> creerSauvegardeAutomatiqueSiNecessaire();
    // Keeps the `nombre` newest automatic backups (3, 5, 7 or 10; any other count is 7).
    void nettoyerAnciennesSauvegardes(int nombre);
    // "sauvegardes.restaurer". Only a file inside the backup folder.
    void supprimerSauvegarde(const QString& fichier);
    // "sauvegardes.creer". Never throws for the file: every problem is a verdict.
    ValidationSauvegarde validerSauvegarde(const QString& fichier);
    // "sauvegardes.restaurer"; exclusive. On success one audit entry "restauration" lands in
    // the restored data.
    void restaurerSauvegarde(const QString& fichier);
    // Copies a file the user picked into ".imports" under a name of the program's own,
    // by stream. "sauvegardes.restaurer" (it exists only to be restored).
    QString preparerFichierSelectionne(const QString& fichierChoisi);
    // "sauvegardes.creer". Reads the file and hands it to the share on the calling thread.
    void partagerSauvegarde(const QString& fichier);
    // The two halves of it for a page: the file read on the worker ("sauvegardes.creer")...
    DocumentPartage preparerPartage(const QString& fichier);
    // ...and handed to the share on the window's thread (on the desktop the share is a save
    // dialog, a window of its own). The path written, or nothing when the user cancelled.
    std::optional<QString> partager(const DocumentPartage& document);
    // "sauvegardes.creer" (and the settings' own right).
    void enregistrerParametres(bool automatique, int nombreConservees);

    // Whether this device synchronises its data (a restore brings back what was synchronised
    // since the backup); false until the synchronisation is wired in. On the worker: it reads
    // the settings.
    void setLecteurSynchronisation(std::function<bool()> lecteur) { m_synchronise = std::move(lecteur); }
    bool appareilSynchronise() const { return m_synchronise && m_synchronise(); }
    // The program's one clock (the page dates the newest backup with it).
    Horloge& horloge() const { return m_horloge; }

    bool operationEnCours() const { return m_exclusif.load(); }
    QString dossierSauvegardes();
    QString dossierImport();

    // Called inside the maintenance stop with the database closed, just before the checked
    // copy replaces it (tests look at the process's open files there).
    void setCrochetAvantRemplacement(std::function<void(const QString& chemin)> crochet) {
        m_crochetAvantRemplacement = std::move(crochet);
    }
    // Called inside the maintenance stop once the checked copy replaced the database and
    // before it is opened again (tests make that opening fail).
    void setCrochetApresRemplacement(std::function<void()> crochet) {
        m_crochetApresRemplacement = std::move(crochet);
    }

    static QString nomFichier(TypeSauvegarde type, const QDateTime& moment);
    static TypeSauvegarde typeDepuisNom(const QString& nom);
    // The moment a backup's name holds, if any.
    static std::optional<QDateTime> dateDepuisNom(const QString& nom);
    static QString libelle(TypeSauvegarde type);

    static const QString messageDejaEnCours;
    static const QString messageCopieVide;
    static const QString messageCreationImpossible;
    static const QString messageSuppressionRefusee;
    static const QString messageSuppressionImpossible;
    static const QString messageImportImpossible;
    static const QString messageIntrouvable;
    static const QString messageRestaurationEchouee;
    static const QString messageFichierVide;

private:
    QString creerCopie(TypeSauvegarde type, SuiviProgression* suivi = nullptr);
    QList<BackupInfo> lister();
    void supprimer(const QString& fichier);
    ValidationSauvegarde valider(const QString& fichier);
    QString texte(const char* francais, const char* anglais);

    DatabaseHelper& m_db;
    ArretBase& m_arret;
    AppSettingsService& m_reglages;
    PermissionAuthorizer& m_autorisations;
    AuditWriter& m_audit;
    Horloge& m_horloge;
    DocumentShareService* m_partage;
    std::atomic<bool> m_exclusif{false};
    std::function<bool()> m_synchronise;
    std::function<void(const QString&)> m_crochetAvantRemplacement;
    std::function<void()> m_crochetApresRemplacement;
};

} // namespace zelvan
