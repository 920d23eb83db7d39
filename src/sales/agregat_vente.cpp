/*
 * Turns a sale or its cancellation into a JSON aggregate and hands it to the journal on the
 * caller's transaction. A sale goes through publierVente: its records are checked, written
 * straight to text, and that text is passed on with the sale reference. A cancellation is rebuilt
 * from the stored rows by payloadAnnulation, and publier validates that tree before passing it on.
 * payloadVente and texteVente describe the same sale, one as a tree and one as text, so a key
 * added, renamed or moved in one must change in the other. Nothing here opens or commits a
 * transaction.
 */
#include "sales/agregat_vente.h"

#include "core/aggregate_writer.h"
#include "core/format_error.h"
#include "core/zelvan_exception.h"
#include "sales/ligne_panier.h"
#include "sync/sync_sale_aggregate.h"

#include <array>
#include <cmath>
#include <cstring>

namespace zelvan {

namespace {

using nlohmann::ordered_json;

ordered_json texte(const QString& valeur) {
    return valeur.toStdString();
}

// An absent value becomes an explicit JSON null, so the key stays in the payload; an empty string
// that is present stays an empty string.
ordered_json texteOuNull(const std::optional<QString>& valeur) {
    return valeur ? texte(*valeur) : ordered_json(nullptr);
}

ordered_json texteOuNull(const QVariant& valeur) {
    return valeur.isNull() ? ordered_json(nullptr) : texte(valeur.toString());
}

// Keeps an unknown amount apart from a real zero: SQL NULL gives null, while 0 gives 0.0. The
// decimal() helper below folds both into 0.0.
ordered_json decimalOuNull(const QVariant& valeur) {
    return valeur.isNull() ? ordered_json(nullptr) : ordered_json(valeur.toDouble());
}

double decimal(const QVariant& valeur) {
    return valeur.isNull() ? 0.0 : valeur.toDouble();
}

} // namespace

// Copies the product's name and prices as the cart line holds them, so the aggregate doesn't
// depend on later edits to the product. The allocations are taken by value and moved in.
LigneAgregatVente LigneAgregatVente::depuisLignePanier(const LignePanier& ligne, const QString& productSyncId,
                                                       QList<AllocationAgregatVente> allocations) {
    LigneAgregatVente l;
    l.productSyncId = productSyncId;
    l.nomProduit = ligne.produit.nom;
    l.quantiteX2 = ligne.quantiteX2;
    l.prixAchatUnitaire = ligne.produit.prixAchat;
    l.prixVenteUnitaire = ligne.produit.prixVente;
    l.sousTotal = ligne.sousTotal();
    // The profit is taken from the two line totals, not from the unit prices: a subtotal of 1500
    // with a total cost of 1100 gives 400. It is negative when the line sells below cost.
    l.beneficeLigne = l.sousTotal - ligne.coutTotal();
    if (!ligne.produit.codeBarres.isEmpty())
        l.codeBarres = ligne.produit.codeBarres;
    l.allocations = std::move(allocations);
    return l;
}

// Builds the tree without checking anything; the rules are applied by verifierVente or, for a
// tree, by publier. ordered_json keeps keys in insertion order, so the order of these assignments
// is the order of the dumped text, which texteVente has to reproduce.
ordered_json AgregatVente::payloadVente(const EnTeteAgregatVente& entete,
                                        const QList<LigneAgregatVente>& lignes) {
    ordered_json p;
    p["schema"] = texte(SyncSaleAggregate::schema);
    p["version"] = 1;
    p["aggregateSyncId"] = texte(entete.reference);
    p["action"] = "sale";
    p["dateVente"] = texte(entete.dateVente);
    p["reference"] = texte(entete.reference);
    p["clientSyncId"] = texteOuNull(entete.clientSyncId);
    p["clientNom"] = texteOuNull(entete.clientNom);
    p["modePaiement"] = entete.modePaiement.isEmpty() ? ordered_json(nullptr) : texte(entete.modePaiement);
    p["montantTotal"] = entete.montantTotal;
    p["montantEncaisse"] = entete.montantEncaisse;
    p["coutTotal"] = entete.coutTotal;
    p["benefice"] = entete.benefice;
    p["nombreArticles"] = entete.nombreArticles;
    ordered_json lines = ordered_json::array();
    for (qsizetype n = 0; n < lignes.size(); ++n) {
        const LigneAgregatVente& ligne = lignes[n];
        // Identifiers come from the position, counted from 1: the second line of sale "V12" is
        // "V12-2" and its first allocation "V12-2-1". Reordering the lines between two builds
        // would therefore give the same identifier to another line.
        const QString idLigne = entete.reference + QLatin1Char('-') + QString::number(n + 1);
        ordered_json l;
        l["lineSyncId"] = texte(idLigne);
        l["productSyncId"] = texte(ligne.productSyncId.trimmed());
        l["nomProduit"] = texte(ligne.nomProduit);
        l["quantite"] = ligne.quantiteX2.enUnites();
        l["quantiteX2"] = ligne.quantiteX2.valeurX2;
        l["prixAchatUnitaire"] = ligne.prixAchatUnitaire;
        l["prixVenteUnitaire"] = ligne.prixVenteUnitaire;
        l["sousTotal"] = ligne.sousTotal;
        l["beneficeLigne"] = ligne.beneficeLigne;
        l["codeBarres"] = texteOuNull(ligne.codeBarres);
        // A line without lots has no "lotAllocations" key at all, instead of an empty array.
        if (!ligne.allocations.isEmpty()) {
            ordered_json allocations = ordered_json::array();
            for (qsizetype k = 0; k < ligne.allocations.size(); ++k) {
                const AllocationAgregatVente& a = ligne.allocations[k];
                ordered_json j;
                j["allocationSyncId"] = texte(idLigne + QLatin1Char('-') + QString::number(k + 1));
                j["lotSyncId"] = texte(a.lotSyncId.trimmed());
                j["numeroLot"] = texte(a.numeroLot);
                j["quantite"] = a.quantite;
                // Half units as an integer: 1.5 gives 3. llround takes the nearest integer, since
                // the double may sit slightly off an exact half.
                j["quantiteX2"] = static_cast<qint64>(std::llround(a.quantite * 2.0));
                j["dateEntree"] = texteOuNull(a.dateEntree);
                j["dateFabrication"] = texteOuNull(a.dateFabrication);
                j["datePeremption"] = texteOuNull(a.datePeremption);
                j["prixAchat"] = a.prixAchat ? ordered_json(*a.prixAchat) : ordered_json(nullptr);
                allocations.push_back(std::move(j));
            }
            l["lotAllocations"] = std::move(allocations);
        }
        lines.push_back(std::move(l));
    }
    p["lines"] = std::move(lines);
    return p;
}

namespace {

// The JSON text of the payload, written the way nlohmann's `dump()` writes it: strings in
// UTF-8 with '"', '\\' and the control characters escaped ("\u001f" in lower case), decimals
// in their shortest round-trip form with ".0" when whole, non-finite ones as null.
class EcritureJson {
public:
    // The reserve is only a capacity hint: a longer text still fits, at the price of a
    // reallocation.
    explicit EcritureJson(std::size_t reserve) { m_texte.reserve(reserve); }

    // m_virgule means that a value has just ended at this level, so the next key needs a comma. It
    // is cleared here so that a brace or bracket opened right after the key gets none. The name is
    // written unescaped, so it must be a plain literal without quotes, backslashes or control
    // characters.
    EcritureJson& cle(const char* nom) {
        if (m_virgule)
            m_texte += ',';
        m_texte += '"';
        m_texte += nom;
        m_texte += "\":";
        m_virgule = false;
        return *this;
    }
    // The UTF-8 bytes are held in the member because echapper reads them through a raw pointer,
    // which must stay valid until it returns.
    void texte(const QString& valeur) {
        m_utf8 = valeur.toUtf8();
        echapper(m_utf8.constData(), m_utf8.size());
        m_virgule = true;
    }
    void texte(const char* valeur) {
        echapper(valeur, static_cast<qsizetype>(std::strlen(valeur)));
        m_virgule = true;
    }
    void texteOuNull(const std::optional<QString>& valeur) {
        if (valeur)
            texte(*valeur);
        else
            null();
    }
    void null() {
        m_texte += "null";
        m_virgule = true;
    }
    void entier(qint64 valeur) {
        m_texte += std::to_string(valeur);
        m_virgule = true;
    }
    // JSON has no NaN or infinity, hence the null. Other values go through the library's own
    // conversion, which gives 1500.0 for a whole amount and 0.1 for a tenth; another formatter
    // could choose different digits and break the match with dump(). The function lives in the
    // library's internal namespace, so check it when upgrading the library.
    void decimal(double valeur) {
        if (!std::isfinite(valeur)) {
            null();
            return;
        }
        std::array<char, 64> tampon{};
        char* fin = nlohmann::detail::to_chars(tampon.data(), tampon.data() + tampon.size(), valeur);
        m_texte.append(tampon.data(), static_cast<std::size_t>(fin - tampon.data()));
        m_virgule = true;
    }
    // Serves both for a value after a key, where the flag is already clear, and for an array
    // element, where the previous element's fermer() left it set. Clearing it afterwards keeps the
    // first member free of a leading comma.
    void ouvrir(char c) {
        if (m_virgule)
            m_texte += ',';
        m_texte += c;
        m_virgule = false;
    }
    // The closed object or array counts as a finished value, so whatever follows it at the outer
    // level starts with a comma.
    void fermer(char c) {
        m_texte += c;
        m_virgule = true;
    }
    // Moves the buffer out, so call it once, after the last fermer().
    std::string resultat() { return std::move(m_texte); }

private:
    void echapper(const char* octets, qsizetype n) {
        static const char* const hex = "0123456789abcdef";
        m_texte += '"';
        for (qsizetype i = 0; i < n; ++i) {
            // Read as unsigned: where char is signed, the bytes of an accented letter would be
            // negative and fall below 0x20. As it is, bytes from 0x80 up are copied unchanged and
            // UTF-8 sequences stay whole.
            const auto c = static_cast<unsigned char>(octets[i]);
            switch (c) {
            case '"':
                m_texte += "\\\"";
                break;
            case '\\':
                m_texte += "\\\\";
                break;
            case '\b':
                m_texte += "\\b";
                break;
            case '\f':
                m_texte += "\\f";
                break;
            case '\n':
                m_texte += "\\n";
                break;
            case '\r':
                m_texte += "\\r";
                break;
            case '\t':
                m_texte += "\\t";
                break;
            default:
                if (c < 0x20) {
                    m_texte += "\\u00";
                    m_texte += hex[c >> 4];
                    m_texte += hex[c & 0xF];
                } else {
                    m_texte += static_cast<char>(c);
                }
            }
        }
        m_texte += '"';
    }

    std::string m_texte;
    QByteArray m_utf8;
    bool m_virgule = false;
};

// The contract's "empty after trim": only ASCII blanks, as it reads the UTF-8 text.
bool videApresTrim(const QString& valeur) {
    for (const QChar c : valeur) {
        const char16_t u = c.unicode();
        if (u != ' ' && u != '\t' && u != '\n' && u != '\r' && u != '\v' && u != '\f')
            return false;
    }
    // An empty string also ends here, since the loop has nothing to reject.
    return true;
}

// Used both for checking the totals and for writing "quantiteX2", so the figures that were added
// up are the ones that are sent. 2.5 gives 5; the caller must have ruled out non-finite quantities
// first.
qint64 demiUnitesAllocation(double quantite) {
    return static_cast<qint64>(std::llround(quantite * 2.0));
}

} // namespace

void AgregatVente::verifierVente(const EnTeteAgregatVente& entete, const QList<LigneAgregatVente>& lignes) {
    // The reference is written untrimmed, so it is judged by the ASCII-only test. Product and lot
    // identifiers are written after trimmed(), so the checks below look at that trimmed form.
    if (videApresTrim(entete.reference) || lignes.isEmpty())
        throw FormatError(SyncSaleAggregate::messageIncomplete());
    for (const LigneAgregatVente& ligne : lignes)
        if (ligne.productSyncId.trimmed().isEmpty() || ligne.quantiteX2.valeurX2 < 1)
            throw FormatError(SyncSaleAggregate::messageLigne());
    // This pass must come before the totals: converting NaN or infinity to an integer has no
    // defined result.
    for (const LigneAgregatVente& ligne : lignes)
        for (const AllocationAgregatVente& a : ligne.allocations)
            if (a.lotSyncId.trimmed().isEmpty() || !std::isfinite(a.quantite) || a.quantite <= 0.0)
                throw FormatError(SyncSaleAggregate::messageAllocation());
    // Lots are optional, but once a line has some they must cover it exactly. For quantiteX2 = 5,
    // lots of 1.5 and 1.0 give 3 + 2 and pass; lots of 1.5 and 0.5 give 4 and throw.
    for (const LigneAgregatVente& ligne : lignes) {
        if (ligne.allocations.isEmpty())
            continue;
        qint64 total = 0;
        for (const AllocationAgregatVente& a : ligne.allocations)
            total += demiUnitesAllocation(a.quantite);
        if (total != ligne.quantiteX2.valeurX2)
            throw FormatError(SyncSaleAggregate::messageAllocationsIncompletes());
    }
}

// The check runs before the first character is written, so a broken sale throws without producing
// a partial text.
std::string AgregatVente::texteVente(const EnTeteAgregatVente& entete,
                                     const QList<LigneAgregatVente>& lignes) {
    verifierVente(entete, lignes);
    qsizetype allocations = 0;
    for (const LigneAgregatVente& ligne : lignes)
        allocations += ligne.allocations.size();
    // A rough size that avoids most regrowth: 3 lines with 2 allocations in total reserve 512 +
    // 1200 + 600 = 2312 bytes. It limits nothing.
    EcritureJson j(static_cast<std::size_t>(512 + 400 * lignes.size() + 300 * allocations));
    j.ouvrir('{');
    j.cle("schema").texte(SyncSaleAggregate::schema);
    j.cle("version").entier(1);
    j.cle("aggregateSyncId").texte(entete.reference);
    j.cle("action").texte("sale");
    j.cle("dateVente").texte(entete.dateVente);
    j.cle("reference").texte(entete.reference);
    j.cle("clientSyncId").texteOuNull(entete.clientSyncId);
    j.cle("clientNom").texteOuNull(entete.clientNom);
    // An empty mode is written as null, as payloadVente does; writing "" would make the two forms
    // differ.
    if (entete.modePaiement.isEmpty())
        j.cle("modePaiement").null();
    else
        j.cle("modePaiement").texte(entete.modePaiement);
    j.cle("montantTotal").decimal(entete.montantTotal);
    j.cle("montantEncaisse").decimal(entete.montantEncaisse);
    j.cle("coutTotal").decimal(entete.coutTotal);
    j.cle("benefice").decimal(entete.benefice);
    j.cle("nombreArticles").entier(entete.nombreArticles);
    // The key is written alone and its value is the array opened next. Each opening below needs
    // its fermer() in reverse order, because the writer doesn't track nesting.
    j.cle("lines");
    j.ouvrir('[');
    for (qsizetype n = 0; n < lignes.size(); ++n) {
        const LigneAgregatVente& ligne = lignes[n];
        const QString idLigne = entete.reference + QLatin1Char('-') + QString::number(n + 1);
        j.ouvrir('{');
        j.cle("lineSyncId").texte(idLigne);
        j.cle("productSyncId").texte(ligne.productSyncId.trimmed());
        j.cle("nomProduit").texte(ligne.nomProduit);
        j.cle("quantite").decimal(ligne.quantiteX2.enUnites());
        j.cle("quantiteX2").entier(ligne.quantiteX2.valeurX2);
        j.cle("prixAchatUnitaire").decimal(ligne.prixAchatUnitaire);
        j.cle("prixVenteUnitaire").decimal(ligne.prixVenteUnitaire);
        j.cle("sousTotal").decimal(ligne.sousTotal);
        j.cle("beneficeLigne").decimal(ligne.beneficeLigne);
        j.cle("codeBarres").texteOuNull(ligne.codeBarres);
        // Same rule as in the tree: no key when the line has no lots.
        if (!ligne.allocations.isEmpty()) {
            j.cle("lotAllocations");
            j.ouvrir('[');
            for (qsizetype k = 0; k < ligne.allocations.size(); ++k) {
                const AllocationAgregatVente& a = ligne.allocations[k];
                j.ouvrir('{');
                j.cle("allocationSyncId").texte(idLigne + QLatin1Char('-') + QString::number(k + 1));
                j.cle("lotSyncId").texte(a.lotSyncId.trimmed());
                j.cle("numeroLot").texte(a.numeroLot);
                j.cle("quantite").decimal(a.quantite);
                // Rounded by the same helper as the check, so these integers add up to the line's
                // own "quantiteX2".
                j.cle("quantiteX2").entier(demiUnitesAllocation(a.quantite));
                j.cle("dateEntree").texteOuNull(a.dateEntree);
                j.cle("dateFabrication").texteOuNull(a.dateFabrication);
                j.cle("datePeremption").texteOuNull(a.datePeremption);
                if (a.prixAchat)
                    j.cle("prixAchat").decimal(*a.prixAchat);
                else
                    j.cle("prixAchat").null();
                j.fermer('}');
            }
            j.fermer(']');
        }
        j.fermer('}');
    }
    j.fermer(']');
    j.fermer('}');
    return j.resultat();
}

std::optional<QString> AgregatVente::publierVente(DatabaseExecutor& transaction, AggregateWriter& journal,
                                                  const EnTeteAgregatVente& entete,
                                                  const QList<LigneAgregatVente>& lignes, qint64 entrepriseId,
                                                  qint64 etablissementId) {
    // A broken sale throws here, before the journal is touched. The reference is passed beside the
    // text, and equals the "aggregateSyncId" written inside it.
    const std::string texte = texteVente(entete, lignes);
    return journal.enregistrerTexte(transaction, SyncSaleAggregate::entityType, entete.reference,
                                    QString::fromUtf8(texte.data(), static_cast<qsizetype>(texte.size())),
                                    entrepriseId, etablissementId);
}

// For sale "V12" and 1700000 microseconds this gives "ANN-V12-1700000". The time part tells apart
// two cancellation identifiers made for the same reference at different instants.
QString AgregatVente::idAnnulation(const QString& referenceVente, qint64 micros) {
    return QStringLiteral("ANN-") + referenceVente + QLatin1Char('-') + QString::number(micros);
}

ordered_json AgregatVente::payloadAnnulation(DatabaseExecutor& transaction, qint64 venteId,
                                             const QString& aggregateSyncId, const QString& dateAnnulation,
                                             double montantRembourse) {
    // The sale, its lines and its lots are all read through this executor, so the rows must still
    // be there when this is called.
    const auto vente =
        transaction.firstRow(QStringLiteral("SELECT * FROM ventes_groupes WHERE id = ?"), {venteId});
    if (!vente)
        throw StateError(QStringLiteral("Vente introuvable."));
    const QString reference = vente->value(QStringLiteral("reference")).toString();
    // Line identifiers carry this prefix and the stored row id, not the position: row 57 of sale
    // "V12" gives "ANN-V12-57". The prefix has no time part, so building the payload again gives
    // the same line identifiers.
    const QString prefixe = QStringLiteral("ANN-") + reference + QLatin1Char('-');

    ordered_json p;
    p["schema"] = texte(SyncSaleAggregate::schema);
    p["version"] = 1;
    p["aggregateSyncId"] = texte(aggregateSyncId);
    p["action"] = "cancellation";
    // Links the cancellation to the sale it undoes, whose own aggregate used the plain reference
    // as its identifier.
    p["originalAggregateSyncId"] = texte(reference);
    p["dateVente"] = texte(dateAnnulation);
    p["reference"] = texte(reference);
    p["clientNom"] = texteOuNull(vente->value(QStringLiteral("clientNom")));
    p["modePaiement"] = texte(vente->value(QStringLiteral("modePaiement")).toString().trimmed());
    p["montantTotal"] = decimal(vente->value(QStringLiteral("montantTotal")));
    // The one amount supplied by the caller: it carries what is refunded, while the totals around
    // it repeat those stored with the sale.
    p["montantEncaisse"] = montantRembourse;
    p["coutTotal"] = decimal(vente->value(QStringLiteral("coutTotal")));
    p["benefice"] = decimal(vente->value(QStringLiteral("benefice")));
    p["nombreArticles"] = vente->value(QStringLiteral("nombreArticles")).toLongLong();

    // The left join keeps a line whose product row is gone; it then travels with a null
    // "productSyncId" instead of vanishing from the cancellation. Ordering by id keeps the lines
    // in a stable order.
    const SqlRows lignes = transaction.rawQuery(
        QStringLiteral("SELECT d.*, p.syncId AS produitSyncId FROM details_ventes d "
                       "LEFT JOIN produits p ON p.id = d.produitId WHERE d.venteId = ? ORDER BY d.id ASC"),
        {venteId});
    ordered_json lines = ordered_json::array();
    for (const auto& ligne : lignes) {
        const QString idLigne = ligne.value(QStringLiteral("id")).toString();
        const QVariant x2Stocke = ligne.value(QStringLiteral("quantiteX2"));
        // Rows without half units fall back to twice their quantity: 3 gives 6. A stored value,
        // even 0, is used as it is.
        const qint64 x2 = x2Stocke.isNull()
                              ? std::llround(ligne.value(QStringLiteral("quantite")).toDouble() * 2.0)
                              : x2Stocke.toLongLong();
        const QVariant nom = ligne.value(QStringLiteral("nomProduit"));
        ordered_json l;
        l["lineSyncId"] = texte(prefixe + idLigne);
        l["productSyncId"] = texteOuNull(ligne.value(QStringLiteral("produitSyncId")));
        l["nomProduit"] = nom.isNull() ? texte(QStringLiteral("Produit")) : texte(nom.toString().trimmed());
        // The whole quantity is rounded up, so a half unit still counts: 5 half units give 3 and 4
        // give 2. The exact figure is in "quantiteX2".
        l["quantite"] = static_cast<qint64>((x2 + 1) / 2);
        l["quantiteX2"] = x2;
        l["prixAchatUnitaire"] = decimal(ligne.value(QStringLiteral("prixAchatUnitaire")));
        l["prixVenteUnitaire"] = decimal(ligne.value(QStringLiteral("prixVenteUnitaire")));
        l["sousTotal"] = decimal(ligne.value(QStringLiteral("sousTotal")));
        l["beneficeLigne"] = decimal(ligne.value(QStringLiteral("beneficeLigne")));
        l["codeBarres"] = texteOuNull(ligne.value(QStringLiteral("codeBarres")));

        // One query per line. The lot number, quantity and expiry date come from the sale's own
        // allocation row, so they survive the loss of the lot; its sync identifier, entry date,
        // manufacturing date and purchase price come from the joined lot and are then null.
        const SqlRows lots = transaction.rawQuery(
            QStringLiteral(
                "SELECT dvl.id, dvl.numeroLot, dvl.quantite, dvl.datePeremption, l.syncId AS lotSyncId, "
                "l.dateEntree, l.dateFabrication, l.prixAchat FROM details_vente_lots dvl "
                "LEFT JOIN lots l ON l.id = dvl.lotId WHERE dvl.venteDetailId = ? ORDER BY dvl.id ASC"),
            {ligne.value(QStringLiteral("id"))});
        if (!lots.isEmpty()) {
            ordered_json allocations = ordered_json::array();
            for (const auto& lot : lots) {
                ordered_json j;
                j["allocationSyncId"] =
                    texte(prefixe + idLigne + QLatin1Char('-') + lot.value(QStringLiteral("id")).toString());
                j["lotSyncId"] = texteOuNull(lot.value(QStringLiteral("lotSyncId")));
                j["numeroLot"] = texte(lot.value(QStringLiteral("numeroLot")).toString());
                j["quantite"] = decimal(lot.value(QStringLiteral("quantite")));
                j["dateEntree"] = texteOuNull(lot.value(QStringLiteral("dateEntree")));
                j["dateFabrication"] = texteOuNull(lot.value(QStringLiteral("dateFabrication")));
                j["datePeremption"] = texteOuNull(lot.value(QStringLiteral("datePeremption")));
                // An unknown purchase price stays null here, unlike the line amounts above, which
                // become 0.0.
                j["prixAchat"] = decimalOuNull(lot.value(QStringLiteral("prixAchat")));
                allocations.push_back(std::move(j));
            }
            l["lotAllocations"] = std::move(allocations);
        }
        lines.push_back(std::move(l));
    }
    p["lines"] = std::move(lines);
    return p;
}

std::optional<QString> AgregatVente::publier(DatabaseExecutor& transaction, AggregateWriter& journal,
                                             const nlohmann::ordered_json& payload, qint64 entrepriseId,
                                             qint64 etablissementId) {
    // Validation comes first, so a payload that fails it throws before the journal is called.
    SyncSaleAggregate::validate(payload);
    return journal.enregistrer(transaction, SyncSaleAggregate::entityType, payload, entrepriseId,
                               etablissementId, true);
}

} // namespace zelvan
