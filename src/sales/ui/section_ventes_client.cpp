/*
 * Supplies one customer's sales to the customer's sheet. lecture() returns a read step that
 * fetches the history, and that step returns an apply step that fills m_historique and the card
 * model from the same list. Rows therefore match in both, which lets activer() turn a card's row
 * into a sale. The receipt count is taken from m_historique too, so it stays at 0 until an apply
 * step has run.
 */
#include "sales/ui/section_ventes_client.h"

#include "core/langue_active.h"
#include "core/permissions_application.h"
#include "sales/ui/ventes_client_modele.h"
#include "sales/vente_service.h"
#include "security/security_context_service.h"

namespace zelvan {

SectionVentesClient::SectionVentesClient(VenteService& ventes, SecurityContextService& securite,
                                         OuvrirVente ouvrirVente, QObject* parent)
    : SectionFiche(parent), m_ventes(ventes), m_securite(securite), m_ouvrirVente(std::move(ouvrirVente)),
      m_modele(new VentesClientModele(this)) {}

QString SectionVentesClient::titre() const {
    return LangueActive::selon("Historique des ventes", "Sales history");
}

QString SectionVentesClient::texteVide() const {
    return LangueActive::selon("Aucune vente associée à ce client.",
                               "No sale is associated with this customer.");
}

CardListModel* SectionVentesClient::modele() {
    return m_modele;
}

std::function<SectionFiche::Application()> SectionVentesClient::lecture(qint64 clientId) {
    VenteService& ventes = m_ventes;
    // Decided once per read: without the right the profit stays out of the cards.
    const bool avecBenefices = m_securite.peut(PermissionsApplication::financesBenefices);
    // Capturing `ventes` by reference binds to the service itself, not to the local name, so the
    // read step stays usable after lecture() returns, as long as the service lives.
    return [this, &ventes, clientId, avecBenefices]() -> Application {
        QList<VenteGroupe> historique = ventes.recupererHistoriqueVentesClient(clientId);
        // Applied by the sheet that owns this section, only while it is open.
        return [this, historique = std::move(historique), avecBenefices] {
            m_historique = historique;
            m_modele->remplacer(m_historique, avecBenefices);
        };
    };
}

qint64 SectionVentesClient::nombreTickets() const {
    qint64 n = 0;
    for (const VenteGroupe& v : m_historique)
        if (!v.estAnnulee())
            ++n;
    return n;
}

QList<QPair<QString, QString>> SectionVentesClient::chiffres() const {
    return {
        {LangueActive::selon("Nombre de tickets", "Number of receipts"), QString::number(nombreTickets())}};
}

void SectionVentesClient::activer(QWidget* depuis, int ligne, std::function<void(bool)> fin) {
    // With no opener, or a row outside the current history, nothing opens and `fin` is not called.
    if (!m_ouvrirVente || ligne < 0 || ligne >= m_historique.size())
        return;
    m_ouvrirVente(depuis, m_historique.at(ligne), std::move(fin));
}

void SectionVentesClient::retraduire() {
    m_modele->rafraichir();
}

} // namespace zelvan
