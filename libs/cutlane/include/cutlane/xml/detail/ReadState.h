#pragma once

// The state of one element being read: the expectations its field walk appends, over its child nodes.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cutlane/xml/ContentModel.h"
#include "cutlane/xml/Element.h"
#include "cutlane/xml/XMLContext.h"
#include "cutlane/xml/XmlNode.h"

namespace cutlane::xml {

// Takes the nodes that one expectation accepts into the value being read, and takes them back when the
// matcher abandons a trial.
// A stack of flags for the sinks' undo records: the first 64 in place (a read takes far fewer into
// one field), any further ones on the heap.
class FlagStack {
public:
    void push(bool flag) {
        if (size_ < 64) {
            if (flag)
                bits_ |= std::uint64_t{1} << size_;
            else
                bits_ &= ~(std::uint64_t{1} << size_);
        } else {
            more_.push_back(flag);
        }
        ++size_;
    }
    // Removes and returns the top flag (the stack must not be empty).
    bool pop() {
        --size_;
        if (size_ < 64) return (bits_ >> size_) & 1U;
        const bool flag = more_.back();
        more_.pop_back();
        return flag;
    }

private:
    std::uint64_t bits_ = 0;
    std::size_t size_ = 0;
    std::vector<bool> more_;
};

class ReadSink {
public:
    virtual ~ReadSink() = default;
    virtual void take(Node node, const XMLContext& context) = 0;
    virtual void undo() = 0;
};

// The content model of one element being read: the expectations the field walk appends, over the
// element's child nodes.
class ReadState final : public detail::MatchModel {
public:
    ReadState(Node element, const XMLContext& context);

    bool hasItems() const { return !items_.empty(); }
    // Room for the expectations of a field walk of that many rows (one allocation instead of growth).
    void reserve(std::size_t rows) {
        if (!items_.empty()) expectations_.reserve(expectations_.size() + rows);
    }
    const XMLContext& context() const { return context_; }

    void expect(std::int64_t minimum, std::int64_t maximum, std::string_view something, bool (*matches)(Node),
                std::unique_ptr<ReadSink> sink);
    // The comment expectation that closes every walk.
    void expectComments();

    // Runs the match and turns its failures into the library's errors.
    void run();

    std::size_t expectationCount() const override { return expectations_.size(); }
    std::size_t itemCount() const override { return items_.size(); }
    std::int64_t minimum(std::size_t k) const override { return expectations_[k].minimum; }
    std::int64_t maximum(std::size_t k) const override { return expectations_[k].maximum; }
    std::string something(std::size_t k) const override { return std::string(expectations_[k].something); }
    bool matches(std::size_t k, std::size_t i) const override;
    bool skips(std::size_t k, std::size_t i) const override;
    void take(std::size_t k, std::size_t i) override;
    void undo(std::size_t k) override;
    std::string describeItem(std::size_t i) const override;

private:
    struct Expectation {
        std::int64_t minimum;
        std::int64_t maximum;
        std::string_view something;
        bool (*matches)(Node);  // null: the comment expectation
        std::unique_ptr<ReadSink> sink;
    };
    Node element_;
    XMLContext context_;
    std::vector<Node> items_;
    std::vector<Expectation> expectations_;
    std::optional<std::pair<std::string_view, std::int64_t>> firstRequired_;  // when there are no items
};

// A plain comment (not an info-asc-cdl comment): what readers pass over.
bool isPlainComment(Node node);
// Whether a comment's text carries an info-asc-cdl value ("  info-asc-cdl: …").
bool isInfoAscCdlText(std::string_view text);

}  // namespace cutlane::xml
