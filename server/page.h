#pragma once
#include <optional>
#include <string>
#include <string_view>

// Assembles a served page from a template: the pieces first, then the signature, then the values.
// Text put in by a pass is never scanned again, so placeholders inside user data stay literal.
// The job data and the parts list come as their JSON text (the parts an array of strings).
std::string fillPage(std::string_view tmpl, const std::optional<std::string>& data,
                     const std::optional<std::string>& parts);

std::string dataURI(std::string_view type, std::string_view bytes);

// Makes a JSON text safe to stand inside a script element.
std::string scriptSafe(std::string_view json);

// The signature footer, with its __EMBLEM__ still to fill.
std::string signatureFooter();
