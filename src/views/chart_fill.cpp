#include "views/chart_fill.h"

#include <algorithm>
#include <cmath>
#include <map>

#include <QFontMetrics>
#include <QPainter>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QHorizontalStackedBarSeries>
#include <QtCharts/QLegendMarker>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>

#include "editor/model_text.h"
#include "editor/qt_canvas.h"

namespace fv {

namespace {

// A category axis keeps one of equal names only: a second block of the same name gets its
// number.
QStringList Categories(const std::vector<std::string> &points) {
    // The points "Mix", "" and "Mix" become "Mix", "2" and "Mix (2)": a blank name takes its
    // position counted from 1, and a repeated one the number of its occurrence.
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

// One series with start values is enough to make the whole chart floating; a series without them
// then starts at 0.
bool Floating(const tChartData &data) {
    return std::any_of(data.Series.begin(), data.Series.end(),
                       [](const tChartSeries &s) { return !s.StartValues.empty(); });
}

// True when each value equals its start exactly. Such bars would have no visible length, so
// FillChart draws the series as marks. A series without values, or with a different number of
// starts, does not qualify.
bool NoLength(const tChartSeries &s) {
    if (s.StartValues.size() != s.Values.size() || s.Values.empty())
        return false;
    for (std::size_t i = 0; i < s.Values.size(); ++i)
        if (s.Values[i] != s.StartValues[i])
            return false;
    return true;
}

// The range and ticks of nice numbers around low to high, as a new axis makes them: they depend on
// the tick count they start from, which they change, so an axis worked out again in place would
// show what the fills before left it. Worked out on an axis of no chart, and set only where they
// differ: the chart lays out its axis and labels again at every change, even one to the same.
void SetNiceRange(QValueAxis &axis, double low, double high) {
    QValueAxis nice;
    nice.setRange(low, high);
    nice.applyNiceNumbers();
    if (nice.tickCount() != axis.tickCount())
        axis.setTickCount(nice.tickCount());
    if (nice.min() != axis.min() || nice.max() != axis.max())
        axis.setRange(nice.min(), nice.max());
}

void SetValueRange(QValueAxis *axis, const tChartData &data) {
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
    const int decimals = data.Decimals < 0 ? 2 : data.Decimals;
    if (decimals == 0) {
        // Counts: ticks on whole numbers only, 1, 2 or 5 times a power of ten apart.
        double step = 1;
        while ((high - low) / step > 5)
            step *= (QString::number(step).startsWith('2') ? 2.5 : 2);
        axis->setTickType(QValueAxis::TicksDynamic);
        axis->setTickAnchor(0);
        axis->setTickInterval(step);
        axis->setRange(std::floor(low / step) * step, std::ceil(high / step) * step);
    } else {
        SetNiceRange(*axis, low, high);
    }
}

QValueAxis *ValueAxis(const tChartData &data) {
    auto *axis = new QValueAxis;
    SetValueRange(axis, data);
    const int decimals = data.Decimals < 0 ? 2 : data.Decimals;
    // Only %1 is replaced, so 2 decimals give the printf format "%.2f".
    axis->setLabelFormat(QString("%.%1f").arg(decimals));
    axis->setTitleText(ToQString(data.Axis));
    return axis;
}

// Everything of a chart but its values: a chart of the same shape is refilled in place, which
// spares the chart its layout at every refresh of a run.
QString ShapeOf(const tChartData &data) {
    QString shape = ToQString(data.Title) + '\n' + ToQString(data.Axis) + '\n' +
                    ToQString(data.Footnote) + '\n' + QString::number(data.Decimals);
    for (const std::string &p : data.Points)
        shape += '\n' + ToQString(p);
    // The counts are part of the shape because a refill can only replace values that exist, and
    // NoLength because it decides between marks and bars, which are different series classes.
    for (const tChartSeries &s : data.Series)
        shape += QString("\n%1:%2:%3:%4")
                     .arg(ToQString(s.Label))
                     .arg(s.Values.size())
                     .arg(s.StartValues.size())
                     .arg(NoLength(s) ? 1 : 0);
    return shape;
}

// Floating bars lie one point per row, and a category axis counts its rows from the bottom: point
// i of n takes row n - 1 - i, so that the first point is at the top, as the own drawing puts it.
int RowOf(std::size_t i, std::size_t n) {
    return static_cast<int>(n - 1 - i);
}

// Replacing a value makes the set signal a change, so equal values are skipped.
void Replace(QBarSet *set, int i, qreal v) {
    if (set->at(i) != v)
        set->replace(i, v);
}

bool RefillInPlace(QChart &chart, const tChartData &data, const QString &shape) {
    if (chart.property("fvShape").toString() != shape)
        return false;
    const QList<QAbstractSeries *> series = chart.series();
    if (Floating(data)) {
        const int n = static_cast<int>(data.Series.size());
        if (series.size() != n)
            return false;
        for (int j = 0; j < n; ++j) {
            const tChartSeries &s = data.Series[static_cast<std::size_t>(n - 1 - j)];
            const std::size_t points = s.Values.size();
            if (auto *marks = qobject_cast<QScatterSeries *>(series[j])) {
                QList<QPointF> at;
                for (std::size_t i = 0; i < points; ++i)
                    at.append(QPointF(s.Values[i], RowOf(i, points)));
                marks->replace(at);
            } else if (auto *bars = qobject_cast<QHorizontalStackedBarSeries *>(series[j])) {
                QBarSet *base = bars->barSets().at(0);
                QBarSet *span = bars->barSets().at(1);
                for (std::size_t i = 0; i < points; ++i) {
                    const float start = i < s.StartValues.size() ? s.StartValues[i] : 0.0f;
                    Replace(base, RowOf(i, points), start);
                    Replace(span, RowOf(i, points), s.Values[i] - start);
                }
            }
        }
    } else {
        auto *bars = series.size() == 1 ? qobject_cast<QBarSeries *>(series[0]) : nullptr;
        if (!bars || bars->count() != static_cast<int>(data.Series.size()))
            return false;
        for (std::size_t k = 0; k < data.Series.size(); ++k)
            for (std::size_t i = 0; i < data.Series[k].Values.size(); ++i)
                Replace(bars->barSets().at(static_cast<int>(k)), static_cast<int>(i),
                        data.Series[k].Values[i]);
    }
    for (QAbstractAxis *axis : chart.axes())
        if (auto *values = qobject_cast<QValueAxis *>(axis))
            SetValueRange(values, data);
    return true;
}

} // namespace

void FillChart(QChart &chart, const tChartData &data) {
    const QString shape = ShapeOf(data);
    if (RefillInPlace(chart, data, shape))
        return;
    chart.setProperty("fvShape", shape);
    chart.removeAllSeries();
    for (QAbstractAxis *axis : chart.axes())
        chart.removeAxis(axis);
    chart.setTitle(ToQString(data.Title));
    const QStringList names = Categories(data.Points);
    auto *categories = new QBarCategoryAxis;
    QValueAxis *values = ValueAxis(data);
    const bool floating = Floating(data);
    if (floating) {
        // Bottom row first: the first point ends at the top.
        QStringList rows(names.rbegin(), names.rend());
        categories->append(rows);
        categories->setTitleText(ToQString(data.Footnote));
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
                const std::size_t points = s.Values.size();
                for (std::size_t i = points; i-- > 0;)
                    marks->append(s.Values[i], RowOf(i, points));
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
            for (std::size_t i = s.Values.size(); i-- > 0;) {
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
        categories->append(names);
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
        // A point per time block has too many labels to read, and the axis title says what
        // they are.
        categories->setTruncateLabels(false);
        if (names.size() > 24) {
            categories->setLabelsVisible(false);
            // An axis without labels leaves its title too little room in a small window, where
            // it would read "..."; the chart's title says it below the title instead.
            if (!data.Footnote.empty()) {
                categories->setTitleText(QString());
                chart.setTitle(ToQString(data.Title).toHtmlEscaped() + "<br><small>" +
                               ToQString(data.Footnote).toHtmlEscaped() + "</small>");
            }
        }
        FitCategoryLabels(chart);
    }
    // Every plain chart says what its bars are; floating bars name their series when there is
    // more than one.
    chart.legend()->setVisible(!floating || data.Series.size() > 1);
    chart.legend()->setAlignment(Qt::AlignBottom);
    // Axis titles a little smaller than the labels: a small window still has room for them.
    for (QAbstractAxis *axis : chart.axes()) {
        QFont title = axis->labelsFont();
        title.setPointSizeF(title.pointSizeF() * 0.9);
        axis->setTitleFont(title);
    }
}

void FitCategoryLabels(QChart &chart) {
    QBarCategoryAxis *categories = nullptr;
    for (QAbstractAxis *axis : chart.axes(Qt::Horizontal))
        if (auto *c = qobject_cast<QBarCategoryAxis *>(axis))
            categories = c;
    if (!categories || !categories->labelsVisible() || categories->count() == 0)
        return;
    // The room of one category: the plot's width (once laid out; before, the chart's less the
    // value axis) shared by the categories.
    const QRectF plot = chart.plotArea();
    const qreal width =
        plot.width() > 1 ? plot.width() : std::max<qreal>(chart.size().width() - 90, 60);
    const qreal room = width / categories->count();
    const QFontMetrics metrics(categories->labelsFont());
    int longest = 0;
    for (const QString &name : categories->categories())
        longest = std::max(longest, metrics.horizontalAdvance(name));
    // A label turned by 45 degrees still needs about 0.7 of its length across, and the axis
    // hides a label that reaches beyond its category's half at either end; upright labels need
    // only their height.
    int angle = 0;
    if (longest + 4 > room)
        angle = (longest + metrics.height()) * 0.71 + 4 > room ? -90 : -45;
    if (categories->labelsAngle() != angle)
        categories->setLabelsAngle(angle);
}

QChartView *NewChartView(QWidget *parent) {
    auto *chart = new QChart;
    chart->setMargins(QMargins(4, 4, 4, 4));
    chart->setAnimationOptions(QChart::NoAnimation);
    // A new size of the plot may leave labels too long for their categories, or room again.
    QObject::connect(
        chart, &QChart::plotAreaChanged, chart, [chart] { FitCategoryLabels(*chart); },
        Qt::QueuedConnection);
    auto *view = new QChartView(chart, parent);
    view->setRenderHint(QPainter::Antialiasing);
    return view;
}

} // namespace fv
