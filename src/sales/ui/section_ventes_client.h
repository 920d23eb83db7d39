#pragma once

#include "sales/vente_groupe.h"
#include "ui/section_fiche.h"

#include <QList>
#include <functional>

namespace zelvan {

class SecurityContextService;
class VenteService;
class VentesClientModele;

// The customer's sales on the customer's sheet: every sale, cancelled ones marked, each
// opening its detail; the number of receipts among the sheet's figures (the sales not
// cancelled). The profit shows only for a user who may see profits.
class SectionVentesClient : public SectionFiche {
    Q_OBJECT
public:
    // Opens a sale's detail over `depuis`; `fin` receives whether the sale was changed there.
    // Handed by the application (the detail's documents belong to its openers).
    using OuvrirVente =
        std::function<void(QWidget* depuis, const VenteGroupe& vente, std::function<void(bool)> fin)>;

    SectionVentesClient(VenteService& ventes, SecurityContextService& securite, OuvrirVente ouvrirVente = {},
                        QObject* parent = nullptr);

    QString titre() const override;
    QString texteVide() const override;
    CardListModel* modele() override;
    std::function<Application()> lecture(qint64 clientId) override;
    QList<QPair<QString, QString>> chiffres() const override;
    void activer(QWidget* depuis, int ligne, std::function<void(bool)> fin) override;
    void retraduire() override;

    const QList<VenteGroupe>& historique() const { return m_historique; }
    // The sales that count in the figures: those not cancelled.
    qint64 nombreTickets() const;

private:
    VenteService& m_ventes;
    SecurityContextService& m_securite;
    OuvrirVente m_ouvrirVente;
    QList<VenteGroupe> m_historique;
    VentesClientModele* m_modele;
};

} // namespace zelvan
