#pragma once

#include <array>

namespace zelvan {

// The kinds of document issued to a customer, in their fixed order.
enum class TypeDocumentClient {
    facture,
    proforma,
    recuPaiement,
    recuAcompte,
    recuCreance,
    releveCompte,
    bonLivraison,
    bonCommande,
};

inline constexpr std::array<TypeDocumentClient, 8> kTypesDocumentClient = {
    TypeDocumentClient::facture,      TypeDocumentClient::proforma,    TypeDocumentClient::recuPaiement,
    TypeDocumentClient::recuAcompte,  TypeDocumentClient::recuCreance, TypeDocumentClient::releveCompte,
    TypeDocumentClient::bonLivraison, TypeDocumentClient::bonCommande,
};

} // namespace zelvan
