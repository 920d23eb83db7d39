#pragma once

#include "catalogue/produit.h"
#include "catalogue/scan_produit.h"
#include "inventory/detail_inventaire.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace zelvan {

class Horloge;
class PermissionAuthorizer;
class SessionScanProduitController;

// What one applied scan or correction did to a draft line. An uncounted line counts as 0 in
// the quantities; `etaitCompte` keeps whether it was counted at all, so that undoing its first
// scan leaves it uncounted rather than counted at 0 (which would write its stock off).
struct MutationInventaireScan {
    qint64 ligneId = 0;
    Produit produit;
    double quantiteAvant = 0;
    double quantiteApres = 0;
    bool ligneCreee = false;
    bool etaitCompte = true;
};

// The kinds of journal event, in the order the history's filters follow.
enum class TypeEvenementInventaire {
    ajoutProduit,
    incrementScan,
    modificationManuelle,
    annulation,
    codeInconnu,
    produitInactif,
    doublonIgnore,
    erreur
};

// One entry of the counting journal. A copy is never offered for undo again.
struct EvenementInventaireScan {
    QString id;
    qint64 inventaireId = 0;
    qint64 produitId = 0;
    std::optional<qint64> ligneId;
    QString produitNom;
    QString code;
    SourceScanProduit source = SourceScanProduit::manuel;
    TypeEvenementInventaire type = TypeEvenementInventaire::erreur;
    QDateTime date;
    double quantiteAvant = 0;
    double variation = 0;
    double quantiteApres = 0;
    bool annulable = false;
    bool annule = false;
    QString message;
    qint64 numero = 0;
    std::optional<QString> anomalie;

    EvenementInventaireScan copyWith(std::optional<bool> nouvelAnnule = std::nullopt,
                                     std::optional<QString> nouvelleAnomalie = std::nullopt) const;
};

// The state of one continuous counting session. The controller changes its own in place: a
// reader that keeps a copy keeps the state it read.
struct SessionInventaireScan {
    bool actif = false;
    bool enPause = false;
    qint64 nombreScansReussis = 0;
    qint64 nombreCodesInconnus = 0;
    qint64 nombreDoublonsIgnores = 0;
    qint64 nombreProduitsDistincts = 0;
    double quantiteTotaleComptee = 0;
    std::optional<EntreeHistoriqueScan> dernierScan;
    QList<EntreeHistoriqueScan> historique;    // newest first
    QList<EvenementInventaireScan> evenements; // newest first
    std::optional<QDateTime> dateDebut;
    std::optional<QDateTime> dateDernierScan;

    // A field left out keeps its value, so the last scan and the dates never go back to none.
    struct Changements {
        std::optional<bool> actif = std::nullopt;
        std::optional<bool> enPause = std::nullopt;
        std::optional<qint64> nombreScansReussis = std::nullopt;
        std::optional<qint64> nombreCodesInconnus = std::nullopt;
        std::optional<qint64> nombreDoublonsIgnores = std::nullopt;
        std::optional<qint64> nombreProduitsDistincts = std::nullopt;
        std::optional<double> quantiteTotaleComptee = std::nullopt;
        std::optional<EntreeHistoriqueScan> dernierScan = std::nullopt;
        std::optional<QList<EntreeHistoriqueScan>> historique = std::nullopt;
        std::optional<QList<EvenementInventaireScan>> evenements = std::nullopt;
        std::optional<QDateTime> dateDebut = std::nullopt;
        std::optional<QDateTime> dateDernierScan = std::nullopt;
    };
    SessionInventaireScan copyWith(const Changements& c) const;
};

// Continuous counting of a draft: every code read adds one unit to its product's line. It
// checks the rights, turns codes into products through the page's scan session, has the page
// apply each scan to its line, and keeps the counters, the history, the journal and the undo
// of scans. It touches no database: the draft is read and written through the page's four
// callbacks, and nothing of it outlives the page.
class InventaireScanContinuController : public QObject {
    Q_OBJECT
public:
    static constexpr int limiteHistorique = 500;

    struct Rappels {
        // Adds one unit to the product's line, creating it counted at 1 when missing.
        std::function<MutationInventaireScan(const Produit&)> appliquerScan;
        // Puts the line back as it was before the mutation.
        std::function<void(const MutationInventaireScan&)> annulerScan;
        // Sets the product's line count and observation.
        std::function<MutationInventaireScan(qint64 produitId, double quantite, const QString& note)>
            corrigerScan;
        // The product's line as the page holds it.
        std::function<std::optional<DetailInventaire>(qint64 produitId)> retrouverLigne;
    };

    InventaireScanContinuController(SessionScanProduitController& sessionScan, qint64 inventaireId,
                                    Rappels rappels, PermissionAuthorizer& permissions,
                                    const Horloge& horloge, QObject* parent = nullptr);

    // Checks the rights, looks the code up through the scan session and records the answer.
    ResultatScanProduit traiterCode(const QString& code, SourceScanProduit source);
    // The same in two halves, for a page that looks codes up on its database worker:
    // `avantRecherche` checks the rights and answers at once while counting is stopped or
    // paused (none: the code may be looked up); `enregistrerResultat` records the session's
    // answer and applies a found product.
    std::optional<ResultatScanProduit> avantRecherche(const QString& code, SourceScanProduit source);
    ResultatScanProduit enregistrerResultat(const ResultatScanProduit& resultat);

    void demarrer();
    void mettreEnPause();
    void reprendre();
    void arreter();

    bool annulerDernierScan();
    // True only when it undid the scan; only the top of the undo stack can be undone.
    bool annulerEvenement(const QString& id);
    void corrigerQuantite(const QString& note, qint64 produitId, double nouvelleQuantite);
    void invaliderAnnulations();

    bool peutAnnulerDernierScan() const { return !m_annulables.empty(); }
    // The id of the one event the history may offer for undo, if any.
    std::optional<QString> idEvenementAnnulable() const;
    bool rechercheEnCours() const;
    const SessionInventaireScan& session() const { return m_session; }
    qint64 inventaireId() const { return m_inventaireId; }
    qint64 tailleAnnulations() const { return static_cast<qint64>(m_annulables.size()); }

    static QString texteAnomalieQuantite();

signals:
    void changed();

private:
    struct ActionAnnulable {
        QString idEvenement;
        MutationInventaireScan mutation;
    };

    void exigerPermissionsScan();
    void exigerPermissionInventaire();
    std::pair<QString, qint64> nouvelIdEvenement();
    void ajouterHistorique(const EntreeHistoriqueScan& entree);
    void ajouterEvenement(const EvenementInventaireScan& evenement);
    void remplacerEvenement(const QString& id,
                            const std::function<EvenementInventaireScan(const EvenementInventaireScan&)>& f);
    void invaliderEvenement(const QString& id);
    void remplacer(const SessionInventaireScan::Changements& c);

    SessionScanProduitController& m_sessionScan;
    qint64 m_inventaireId;
    Rappels m_rappels;
    PermissionAuthorizer& m_permissions;
    const Horloge& m_horloge;
    std::vector<ActionAnnulable> m_annulables; // oldest first, not capped
    QHash<qint64, qint64> m_scansParProduit;
    SessionInventaireScan m_session;
    qint64 m_compteurEvenements = 0;
};

} // namespace zelvan
