/*
 * Turns a material's density variant into its kind name and its value through two visitor structs.
 * It also gives the three typed accessors one shared checking template. The template tests the
 * held kind first and the value second, so a material of the wrong kind is reported with a
 * material-kind error even when its value is also bad.
 */
#include "qel_design/material.hpp"

#include <cmath>

namespace qel_design::material {

namespace {

struct KindName {
  std::string_view operator()(const Bulk&) const { return "bulk"; }
  std::string_view operator()(const Surface&) const { return "surface"; }
  std::string_view operator()(const Line&) const { return "line"; }
};

struct Value {
  double operator()(const Bulk& d) const { return d.kg_m3; }
  double operator()(const Surface& d) const { return d.kg_m2; }
  double operator()(const Line& d) const { return d.kg_m; }
};

// The one rule behind the three accessors: kind first, the value only when the kind fits.
template <class Kind>
std::expected<double, error::DesignError> density_as(const Material& material, std::string_view what) {
  // The wanted kind's name comes from a default-built value of that kind. The error carries the
  // piece `what`, the wanted kind and the held kind.
  if (!std::holds_alternative<Kind>(material.density)) {
    return std::unexpected(error::DesignError::material_kind(material.name, std::string(what),
                                                             std::string(kind_name(Density(Kind{}))),
                                                             std::string(kind_name(material.density))));
  }
  const double v = value(material.density);
  // NaN and both infinities fail isfinite and reach the domain error. Negative zero passes,
  // because -0.0 >= 0.0 holds.
  if (std::isfinite(v) && v >= 0.0) return v;
  return std::unexpected(error::DesignError::domain("material density", v));
}

}  // namespace

std::string_view kind_name(const Density& density) { return std::visit(KindName{}, density); }

double value(const Density& density) { return std::visit(Value{}, density); }

std::expected<double, error::DesignError> Material::bulk_kg_m3(std::string_view what) const {
  return density_as<Bulk>(*this, what);
}

std::expected<double, error::DesignError> Material::surface_kg_m2(std::string_view what) const {
  return density_as<Surface>(*this, what);
}

std::expected<double, error::DesignError> Material::line_kg_m(std::string_view what) const {
  return density_as<Line>(*this, what);
}

}  // namespace qel_design::material
