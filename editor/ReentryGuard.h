#pragma once

#include <optional>
#include <utility>

// Lets a handler that must not run inside itself refuse a nested call.
class ReentryGuard {
 public:
  // Holds the guard until it ends.
  class Scope {
   public:
    explicit Scope(bool& active) : m_active(&active) { active = true; }
    Scope(Scope&& other) noexcept : m_active(std::exchange(other.m_active, nullptr)) {}
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    Scope& operator=(Scope&&) = delete;
    ~Scope() {
      if (m_active != nullptr) *m_active = false;
    }

   private:
    bool* m_active;
  };

  // A scope holding the guard; nothing while a call is already inside it.
  [[nodiscard]] std::optional<Scope> Enter() {
    if (m_active) return std::nullopt;
    return std::optional<Scope>(std::in_place, m_active);
  }
  bool Active() const { return m_active; }

 private:
  bool m_active = false;
};
