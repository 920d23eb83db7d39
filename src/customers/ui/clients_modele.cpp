/*
 * Turns customers and their purchase figures into the painted cards of a list. The two arrive
 * separately: the list comes first and clears the older figures, then the figures come as a map
 * keyed by customer id. Nothing is stored as card text, so each card is built on request in the
 * language of that moment.
 */
#include "customers/ui/clients_modele.h"

#include "customers/ui/detail_client_page.h"
#include "ui/page.h"
#include "ui/theme/glyphes.h"
#include "ui/theme/module_theme.h"

namespace zelvan {

namespace {
constexpr int kCoteVignette = 40;
}

ClientsModele::ClientsModele(QObject* parent) : CardListModel(parent) {}

void ClientsModele::remplacer(QList<Client> clients) {
    beginResetModel();
    m_clients = std::move(clients);
    // Without this, new customers would be painted with the figures of the previous load.
    m_resumes.reset();
    endResetModel();
}

// The figures change the lines of the cards throughout the list, hence a full reset.
void ClientsModele::setResumes(QHash<qint64, ResumeClient> resumes) {
    beginResetModel();
    m_resumes = std::move(resumes);
    endResetModel();
}

// No data changes here; the reset makes the views ask for their texts again, as after a change of
// language.
void ClientsModele::rafraichir() {
    beginResetModel();
    endResetModel();
}

int ClientsModele::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_clients.size());
}

QStringList ClientsModele::lignes(const Client& client, const std::optional<ResumeClient>& resume) {
    // A number typed as an empty text is still the one given: it shows as an empty line.
    const QString contact = client.telephone  ? *client.telephone
                            : client.whatsapp ? *client.whatsapp
                                              : Page::selon("Aucun contact", "No contact");
    if (!resume)
        return {contact, Page::selon("Chargement…", "Loading…")};
    return {contact,
            QString::number(resume->nombreTickets) + Page::selon(" ticket(s) · ", " receipt(s) · ") +
                DetailClientPage::fcfa(resume->totalAchats),
            Page::selon("Dernière visite : ", "Last visit: ") +
                (resume->derniereVisite ? DetailClientPage::date(resume->derniereVisite, true)
                                        : Page::selon("Aucune", "None"))};
}

ContenuCarte ClientsModele::contenu(int ligne) const {
    ContenuCarte c;
    if (ligne < 0 || ligne >= m_clients.size())
        return c;
    const Client& client = m_clients.at(ligne);
    c.titre = client.nom;
    std::optional<ResumeClient> resume;
    // Once the map has arrived, a customer missing from it gets a default summary, not the loading
    // text.
    if (m_resumes)
        resume = m_resumes->value(client.id.value_or(0));
    // While loading, lignes gives two texts, the contact and the waiting message, so one empty
    // line is added below.
    const QColor secondaire = QColor::fromRgb(ModuleTheme::onSurfaceVariant);
    for (const QString& texte : lignes(client, resume))
        c.lignes << LigneCarte{{SegmentCarte{texte, secondaire, false, false, {}}}};
    // Every card has three lines, so that the rows keep one height while the figures load.
    while (c.lignes.size() < 3)
        c.lignes << LigneCarte{{SegmentCarte{QString(), secondaire, false, false, {}}}};
    c.coteVignette = kCoteVignette;
    c.bordure = QColor::fromRgb(ModuleTheme::divider);
    c.activable = true;
    c.actions << ActionCarte{
        QStringLiteral("open"),
        Glyphes::icone(Glyphes::Glyphe::Chevron, QColor::fromRgb(ModuleTheme::onSurfaceVariant)),
        Page::selon("Ouvrir", "Open")};
    return c;
}

QPixmap ClientsModele::vignette(int ligne) const {
    if (ligne < 0 || ligne >= m_clients.size())
        return {};
    return Glyphes::pastilleTeintee(Glyphes::Glyphe::Personne, QColor::fromRgb(ModuleTheme::primary),
                                    kCoteVignette);
}

} // namespace zelvan
