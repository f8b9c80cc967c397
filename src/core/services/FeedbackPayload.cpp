#include "core/services/FeedbackPayload.h"

#include <QByteArray>

#include "core/support/Json.h"

namespace vistrel::json {

Value toJson(const FeedbackPayload& payload) {
    Value object = Value::object();
    object["text"] = payload.text;
    object["userName"] = payload.userName;
    object["appVersion"] = payload.appVersion;
    object["osVersion"] = payload.osVersion;
    object["appModule"] = payload.appModule;
    object["diagnose"] = payload.diagnose;
    if (payload.submitterEmail) object["submitterEmail"] = *payload.submitterEmail;
    if (payload.screenshotPNG) {
        const QByteArray bytes = QByteArray::fromRawData(
            payload.screenshotPNG->data(), static_cast<qsizetype>(payload.screenshotPNG->size()));
        object["screenshotPNG"] = bytes.toBase64().toStdString();
    }
    return object;
}

FeedbackPayload asFeedbackPayload(const Value& value, const std::string& path) {
    const ObjectReader reader(value, path);
    FeedbackPayload payload;
    payload.text = reader.string("text");
    payload.userName = reader.string("userName");
    payload.appVersion = reader.string("appVersion");
    payload.osVersion = reader.string("osVersion");
    payload.appModule = reader.string("appModule");
    payload.diagnose = reader.string("diagnose");
    if (reader.optional("submitterEmail")) payload.submitterEmail = reader.string("submitterEmail");
    if (reader.optional("screenshotPNG")) {
        const std::string encoded = reader.string("screenshotPNG");
        const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(encoded),
                                                            QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) fail(reader.pathOf("screenshotPNG"), "is not Base64");
        payload.screenshotPNG = decoded.decoded.toStdString();
    }
    return payload;
}

}  // namespace vistrel::json
