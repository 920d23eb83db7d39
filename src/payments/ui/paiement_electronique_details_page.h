#pragma once

#include "payments/paiement_electronique.h"
#include "payments/remboursement_paiement.h"
#include "ui/page.h"
#include "ui/theme/glyphes.h"

#include <QList>

class QScrollArea;
class QStackedWidget;

namespace zelvan {

class PaiementElectroniqueService;
class ZelvanButton;
class ZelvanModuleScaffold;

// One electronic payment in full: amount and status, references, operator, user, refunds,
// cancellation and a timeline. It only reads; refunding, reprinting and exporting are done
// from the payment history, which its buttons say.
class PaiementElectroniqueDetailsPage : public Page {
    Q_OBJECT
public:
    struct EvenementTimeline {
        QString titre;
        Glyphes::Glyphe glyphe;
        bool operator==(const EvenementTimeline&) const = default;
    };

    PaiementElectroniqueDetailsPage(const PaiementElectronique& paiement,
                                    PaiementElectroniqueService& service, QWidget* parent = nullptr);

    // Rounded to a whole number, no grouping, then " FCFA".
    static QString formaterMontant(double montant);
    // "2025-03-07 14:05:09.120", three more digits when the microseconds are not zero.
    static QString formaterDateCreation(const PaiementElectronique& paiement);
    // The stored mode upper-cased, shown by its operator's name when it is one of three codes.
    static QString libelleMode(const QString& mode, bool francais);
    static bool estAnnule(const PaiementElectronique& paiement);
    static QList<EvenementTimeline> timeline(const PaiementElectronique& paiement,
                                             const QList<RemboursementPaiement>& remboursements,
                                             bool francais);

    void actualiser();
    bool chargement() const { return m_chargement; }
    const PaiementElectronique& paiement() const { return m_paiement; }
    const QList<RemboursementPaiement>& remboursements() const { return m_remboursements; }
    ZelvanModuleScaffold* cadre() const { return m_cadre; }

protected:
    void retranslate() override;

private:
    void construireCorps();

    PaiementElectronique m_paiement;
    PaiementElectroniqueService& m_service;
    QList<RemboursementPaiement> m_remboursements;
    bool m_chargement = true;
    ZelvanModuleScaffold* m_cadre = nullptr;
    QStackedWidget* m_pile = nullptr;
    QScrollArea* m_defilement = nullptr;
};

} // namespace zelvan
