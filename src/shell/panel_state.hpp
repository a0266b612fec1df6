// The settings panel's per-window state, and the box that guards it against re-entry through
// nested message loops: one exclusive borrower or any number of shared ones.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zn {

inline constexpr const char* AUTOMATIC_ROUTE_CHOICE = "현재 지역 자동 선택";

enum class PanelView : std::uint8_t {
  main = 0,
  route_list = 1,
  mode_list = 2,
  exit_confirmation = 3
};

struct PanelState {
  std::optional<std::uint64_t> pressed;  // item under a pressed left button
  std::vector<std::string> choices;      // the automatic choice, then every route's name
  std::string status;
  std::uint64_t choice = 0;  // 0 automatic, k route k - 1
  std::uint64_t focus = 0;
  std::uint32_t dpi = 96;
  std::uint32_t collapsed_width = 0;  // units
  bool expanded = false;
  bool pickers = false;
  bool overview = false;
  bool show_extra = true;
  PanelView view = PanelView::main;
};

class PanelStateBox {
 public:
  explicit PanelStateBox(PanelState state) : state_(std::move(state)) {}
  PanelStateBox(const PanelStateBox&) = delete;
  PanelStateBox& operator=(const PanelStateBox&) = delete;

  class Exclusive {
   public:
    explicit Exclusive(PanelStateBox& box) : box_(&box) { box.borrows_ = -1; }
    Exclusive(Exclusive&& other) noexcept : box_(std::exchange(other.box_, nullptr)) {}
    Exclusive& operator=(Exclusive&&) = delete;
    ~Exclusive() {
      if (box_) box_->borrows_ = 0;
    }
    PanelState& operator*() const { return box_->state_; }
    PanelState* operator->() const { return &box_->state_; }

   private:
    PanelStateBox* box_;
  };

  class Shared {
   public:
    explicit Shared(PanelStateBox& box) : box_(&box) { ++box.borrows_; }
    Shared(Shared&& other) noexcept : box_(std::exchange(other.box_, nullptr)) {}
    Shared& operator=(Shared&&) = delete;
    ~Shared() {
      if (box_) --box_->borrows_;
    }
    const PanelState& operator*() const { return box_->state_; }
    const PanelState* operator->() const { return &box_->state_; }

   private:
    PanelStateBox* box_;
  };

  // None while anyone holds the state.
  std::optional<Exclusive> take_exclusive() {
    if (borrows_ != 0) return std::nullopt;
    return std::optional<Exclusive>(std::in_place, *this);
  }
  // None while it is held exclusively.
  std::optional<Shared> take_shared() {
    if (borrows_ < 0) return std::nullopt;
    return std::optional<Shared>(std::in_place, *this);
  }

 private:
  PanelState state_;
  int borrows_ = 0;
};

}  // namespace zn
