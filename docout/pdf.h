#pragma once
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include "common/result.h"
#include "server/frame.h"

inline constexpr std::string_view noBrowser =
    "לשמירה כ-PDF צריך את הדפדפן Edge שמגיע עם ווינדוס. אפשר להשתמש ב\"הדפסה\" ולבחור שם \"Microsoft Print to PDF\".";
inline constexpr std::string_view pdfFailed =
    "שמירת ה-PDF לא הצליחה. אפשר להשתמש ב\"הדפסה\" ולבחור שם \"Microsoft Print to PDF\".";
// The smallest file that can be a real PDF of a copies page; anything shorter is an error page or a stub.
inline constexpr std::uintmax_t pdfMinSize = 500;

ApiResult apiPdf(const Request& req);
// apiPdf with the browser's time limit given by the caller; apiPdf passes pdfLimit.
ApiResult exportPDF(const Request& req, std::chrono::milliseconds limit);

// The print dialog has opened: a browser is made ready for the export that may follow. Answers at once.
ApiResult apiPdfWarm(const Request& req);

// Prints the copies page at url to target through the headless browser, waiting at most limit.
Failure printPDF(const std::string& url, const std::string& target, std::chrono::milliseconds limit);
