#include "game/state/GiftCodes.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "engine/Json.h"
#include "engine/Log.h"
#include "engine/SettingsStore.h"
#include "game/state/StoreKeys.h"
#include "game/state/Wallet.h"

struct GiftCodes::Document : rapidjson::Document {};

GiftCodes& GiftCodes::get() {
    static GiftCodes* list = new GiftCodes();
    return *list;
}

GiftCodes::GiftCodes() { reset(); }

GiftCodes::~GiftCodes() = default;

void GiftCodes::reset() {
    doc_ = std::make_unique<Document>();
    doc_->SetArray();
    codes_.clear();
}

void GiftCodes::load() {
    std::string stored = engine::SettingsStore::getInstance().getString(StoreKeys::kGift, StoreKeys::kGiftDefault);
    engine::log("giftcode %s", stored.c_str());
    codes_.clear();
    std::string why;
    if (!engine::parseJson(*doc_, stored, &why) || !doc_->IsArray()) {
        engine::log("stored gift codes are not a JSON array (%s), starting an empty list",
                    why.empty() ? "another JSON type" : why.c_str());
        doc_->SetArray();
        return;
    }
    for (const auto& v : doc_->GetArray()) {
        if (v.IsString())
            codes_.emplace_back(v.GetString(), v.GetStringLength());
        else
            engine::log("stored gift codes: skipping an element that is not a string");
    }
}

void GiftCodes::save(const std::string& code) {
    codes_.push_back(code);
    if (!doc_->IsArray()) doc_->SetArray();
    rapidjson::Value v;
    v.SetString(code.data(), static_cast<rapidjson::SizeType>(code.size()), doc_->GetAllocator());
    doc_->PushBack(v, doc_->GetAllocator());

    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    doc_->Accept(writer);
    engine::SettingsStore::getInstance().setString(StoreKeys::kGift, std::string(buffer.GetString(), buffer.GetSize()));
}

bool GiftCodes::isUsed(const std::string& code) const {
    for (const std::string& used : codes_)
        if (used == code) return true;
    return false;
}

GiftCodes::Payment GiftCodes::pay(const std::string& code, int coins, bool oncePerDevice) {
    if (!oncePerDevice) {
        Wallet::credit(coins);
        return Payment::Paid;
    }
    if (isUsed(code)) return Payment::AlreadyUsed;
    // The coins and the remembered code reach the file together.
    engine::SettingsStore::Transaction tx;
    save(code);
    Wallet::credit(coins);
    return Payment::Paid;
}
