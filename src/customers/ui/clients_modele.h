#pragma once

#include "customers/client.h"
#include "customers/client_service.h"
#include "ui/lists/card_list_model.h"

#include <QHash>
#include <QList>
#include <optional>

namespace zelvan {

// The customers of the list page as painted cards: the name, the phone (or WhatsApp), then
// "Chargement…" until the figures of the load arrive, and the tickets, the total and the
// last visit once they have.
class ClientsModele : public CardListModel {
    Q_OBJECT
public:
    explicit ClientsModele(QObject* parent = nullptr);

    // A new list whose figures are still to come.
    void remplacer(QList<Client> clients);
    void setResumes(QHash<qint64, ResumeClient> resumes);
    void rafraichir();
    const QList<Client>& clients() const { return m_clients; }
    bool resumesCharges() const { return m_resumes.has_value(); }

    int rowCount(const QModelIndex& parent = {}) const override;
    ContenuCarte contenu(int ligne) const override;
    QPixmap vignette(int ligne) const override;
    bool hauteursUniformes() const override { return true; }

    // The card's lines under the name; the figures absent: still loading.
    static QStringList lignes(const Client& client, const std::optional<ResumeClient>& resume);

private:
    QList<Client> m_clients;
    std::optional<QHash<qint64, ResumeClient>> m_resumes;
};

} // namespace zelvan
