#include "views/chart_fill.h"

#include <algorithm>
#include <map>

#include <QPainter>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QHorizontalStackedBarSeries>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>

#include "editor/qt_canvas.h"

namespace fv {

namespace {

// A category axis keeps one of equal names only: a second block of the same name gets its
// number.
QStringList Categories(const std::vector<std::string> &points) {
    QStringList names;
    std::map<QString, int> seen;
    for (std::size_t i = 0; i < points.size(); ++i) {
        QString name = ToQString(points[i]);
        if (name.trimmed().isEmpty())
            name = QString::number(i + 1);
        const int n = ++seen[name];
        if (n > 1)
            name += QString(" (%1)").arg(n);
        names << name;
    }
    return names;
}

bool Floating(const tChartData &data) {
    return std::any_of(data.Series.begin(), data.Series.end(),
                       [](const tChartSeries &s) { return !s.StartValues.empty(); });
}

bool NoLength(const tChartSeries &s) {
    if (s.StartValues.size() != s.Values.size() || s.Values.empty())
        return false;
    for (std::size_t i = 0; i < s.Values.size(); ++i)
        if (s.Values[i] != s.StartValues[i])
            return false;
    return true;
}

QValueAxis *ValueAxis(const tChartData &data) {
    float low = 0, high = 0;
    for (const tChartSeries &s : data.Series) {
        for (float v : s.Values) {
            low = std::min(low, v);
            high = std::max(high, v);
        }
        for (float v : s.StartValues)
            low = std::min(low, v);
    }
    if (!(high > low))
        high = low + 1;
    auto *axis = new QValueAxis;
    axis->setRange(low, high);
    axis->applyNiceNumbers();
    const int decimals = data.Decimals < 0 ? 2 : data.Decimals;
    axis->setLabelFormat(QString("%.%1f").arg(decimals));
    axis->setTitleText(ToQString(data.Axis));
    return axis;
}

} // namespace

void FillChart(QChart &chart, const tChartData &data) {
    chart.removeAllSeries();
    for (QAbstractAxis *axis : chart.axes())
        chart.removeAxis(axis);
    chart.setTitle(ToQString(data.Title));
    const QStringList names = Categories(data.Points);
    auto *categories = new QBarCategoryAxis;
    categories->append(names);
    QValueAxis *values = ValueAxis(data);
    const bool floating = Floating(data);
    if (floating) {
        categories->setTitleText(ToQString(data.Footnote));
        // The first bar at the top, as the own drawing shows it.
        categories->setReverse(true);
        chart.addAxis(values, Qt::AlignBottom);
        chart.addAxis(categories, Qt::AlignLeft);
        // The widest first, so the narrower ones lie on top of it.
        const std::size_t n = data.Series.size();
        for (std::size_t k = n; k-- > 0;) {
            const tChartSeries &s = data.Series[k];
            if (NoLength(s)) {
                auto *marks = new QScatterSeries;
                marks->setName(ToQString(s.Label));
                marks->setMarkerSize(9);
                for (std::size_t i = 0; i < s.Values.size(); ++i)
                    marks->append(s.Values[i], static_cast<qreal>(i));
                chart.addSeries(marks);
                marks->attachAxis(values);
                marks->attachAxis(categories);
                continue;
            }
            auto *series = new QHorizontalStackedBarSeries;
            auto *base = new QBarSet(QString());
            base->setColor(Qt::transparent);
            base->setBorderColor(Qt::transparent);
            auto *span = new QBarSet(ToQString(s.Label));
            for (std::size_t i = 0; i < s.Values.size(); ++i) {
                const float start = i < s.StartValues.size() ? s.StartValues[i] : 0.0f;
                base->append(start);
                span->append(s.Values[i] - start);
            }
            series->append(base);
            series->append(span);
            series->setBarWidth(0.8 * static_cast<double>(n - k) / static_cast<double>(n) + 0.05);
            chart.addSeries(series);
            series->attachAxis(values);
            series->attachAxis(categories);
            for (QLegendMarker *marker : chart.legend()->markers(series))
                if (marker->label().isEmpty())
                    marker->setVisible(false);
        }
    } else {
        categories->setTitleText(ToQString(data.Footnote));
        chart.addAxis(categories, Qt::AlignBottom);
        chart.addAxis(values, Qt::AlignLeft);
        auto *series = new QBarSeries;
        for (const tChartSeries &s : data.Series) {
            auto *set = new QBarSet(ToQString(s.Label));
            for (float v : s.Values)
                set->append(v);
            series->append(set);
        }
        chart.addSeries(series);
        series->attachAxis(categories);
        series->attachAxis(values);
        if (names.size() > 8)
            categories->setLabelsAngle(-60);
    }
    chart.legend()->setVisible(data.Series.size() > 1);
    chart.legend()->setAlignment(Qt::AlignBottom);
}

QChartView *NewChartView(QWidget *parent) {
    auto *chart = new QChart;
    chart->setMargins(QMargins(4, 4, 4, 4));
    chart->setAnimationOptions(QChart::NoAnimation);
    auto *view = new QChartView(chart, parent);
    view->setRenderHint(QPainter::Antialiasing);
    return view;
}

} // namespace fv
